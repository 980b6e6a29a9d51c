// The whole-buffer transfers behind OrbNetSendBuffer and OrbNetRecvBuffer,
// each under the fault guard, for the return-code exchange too: its steps
// are guarded each, and its receives share one limit.
#pragma once

#include "orbnet.h"
#include "platform/platform.h"

namespace orbnet {

// Sends all length bytes, with a limit of timeout_seconds on each call.
int guarded_send_all(OrbNetHandle handle, const void* data, unsigned length, int timeout_seconds);

// Receives until size bytes are in. The first receive made under limit
// puts it on the socket; later ones, of this call or of another given the
// same limit, find it there.
int guarded_receive_all(OrbNetHandle handle, char* buffer, unsigned size, platform::TransferLimit& limit);

}  // namespace orbnet
