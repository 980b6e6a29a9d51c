// The receive bodies behind OrbNetRecv and OrbNetRecvBuffer, for the
// return-code exchange: it runs them under guards of its own so that the
// steps of one message set the receive limit once.
#pragma once

#include "orbnet.h"

namespace orbnet {

int recv_once(OrbNetHandle handle, char* buffer, int size, int timeout_seconds);
int recv_exact(OrbNetHandle handle, char* buffer, unsigned size, int timeout_seconds);
// The same without setting the socket's receive limit: it keeps the one a
// recv_once before it set (timeout_seconds is that call's limit, which
// Windows waits within before each receive).
int recv_exact_keeping_limit(OrbNetHandle handle, char* buffer, unsigned size, int timeout_seconds);

}  // namespace orbnet
