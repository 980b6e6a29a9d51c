#include "lib.h"

#include "harness.h"
#include "raw.h"

namespace lib {

OrbNetAddr loopback(int port) {
    OrbNetAddr a;
    if (FillAddr(&a, "127.0.0.1", port) != 0) bench::fail("FillAddr");
    return a;
}

OrbNetHandle listen_loopback(int* port) {
    OrbNetHandle h = OrbNetServerStart(loopback(0));
    if (h == ORBNET_FAILED) bench::fail("OrbNetServerStart");
    // The record keeps the port as given (0); the socket knows the real one.
    *port = raw::port_of(static_cast<int>(h->socket));
    return h;
}

Pair connect_pair() {
    int port = 0;
    OrbNetHandle listener = listen_loopback(&port);
    Pair pair;
    // Loopback completes the handshake in the kernel, so the connect does not
    // need the accept running at the same time.
    pair.client = OrbNetConnect(loopback(port), 10);
    if (pair.client == ORBNET_FAILED || pair.client == ORBNET_TIMED_OUT) bench::fail("OrbNetConnect");
    pair.server = OrbNetServerWaitForConnection(listener, 10);
    if (pair.server == ORBNET_FAILED || pair.server == ORBNET_TIMED_OUT)
        bench::fail("OrbNetServerWaitForConnection");
    OrbNetServerStop(listener);
    return pair;
}

void close_pair(Pair& pair) {
    OrbNetCloseConnection(pair.client);
    OrbNetCloseConnection(pair.server);
    pair = Pair{};
}

}  // namespace lib
