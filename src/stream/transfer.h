// The receive bodies behind OrbNetRecv and OrbNetRecvBuffer, for the
// return-code exchange: it runs them under guards of its own so that the
// steps of one message set the receive limit once.
#pragma once

#include "orbnet.h"

namespace orbnet {

int recv_once(OrbNetHandle handle, char* buffer, int size, int timeout_seconds);
// set_limit false: the socket keeps the receive limit a previous call set.
int recv_exact(OrbNetHandle handle, char* buffer, unsigned size, int timeout_seconds, bool set_limit);

}  // namespace orbnet
