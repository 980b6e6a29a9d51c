// Helpers shared by the POSIX implementation of the platform layer.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

#include "platform/half.h"
#include "platform/native_address.h"
#include "platform/platform.h"
#include "platform/posix/calls.h"

namespace orbnet::platform {

// False while no layer_start is outstanding; sockets and lookups then fail
// as they would on a platform whose socket layer is not started.
bool layer_started();

inline int fd(Socket s) { return static_cast<int>(s); }

}  // namespace orbnet::platform
