// The receive bodies behind OrbNetRecv and OrbNetRecvBuffer, for the
// return-code exchange: it runs them under guards of its own so that the
// steps of one message set the receive limit once.
#pragma once

#include "orbnet.h"
#include "platform/platform.h"

namespace orbnet {

// One receive call, and receives until size bytes are in. The first
// receive made under limit puts it on the socket; later ones, of this call
// or of another given the same limit, find it there.
int recv_once(OrbNetHandle handle, char* buffer, int size, platform::TransferLimit& limit);
int recv_exact(OrbNetHandle handle, char* buffer, unsigned size, platform::TransferLimit& limit);

}  // namespace orbnet
