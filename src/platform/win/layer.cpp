// The socket layer's lifetime is Windows Sockets' own: WSAStartup keeps
// the start count, WSACleanup fails when nothing is started.
#include "platform/win/calls.h"

namespace orbnet::platform {

int layer_start() {
    WSADATA data;
    return sys.WSAStartup(MAKEWORD(1, 1), &data) == 0 ? 0 : -1;
}

int layer_stop() { return sys.WSACleanup() == 0 ? 0 : -1; }

}  // namespace orbnet::platform
