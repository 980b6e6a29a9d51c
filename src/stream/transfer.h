// The whole-buffer receive behind OrbNetRecvBuffer, for the return-code
// exchange: it runs it under guards of its own, one limit for all the
// receives of one message.
#pragma once

#include "orbnet.h"
#include "platform/platform.h"

namespace orbnet {

// Receives until size bytes are in. The first receive made under limit
// puts it on the socket; later ones, of this call or of another given the
// same limit, find it there.
int recv_exact(OrbNetHandle handle, char* buffer, unsigned size, platform::TransferLimit& limit);

}  // namespace orbnet
