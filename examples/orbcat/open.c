/* Opening the stream connection: connect with a time limit, or listen and
 * accept exactly one connection. */
#include <stdio.h>
#include <string.h>

#include "orbcat.h"

/* orbnet's connect limit when -w is not given. */
#define CONNECT_SECONDS 10
/* Without -w a listener waits without end, one hour per call. */
#define WAIT_SLICE_SECONDS 3600

int orbcat_address(OrbNetAddr* out, const char* host, int port, int resolve) {
    OrbNetSockAddr resolved;
    if (FillAddr(out, host, port) != 0) {
        orbcat_fail("host name too long (at most %d characters)", (int)sizeof out->host - 1);
        return 0;
    }
    /* orbnet would fail the same way later; asking first tells a name that
     * does not resolve apart from a peer that cannot be reached. */
    if (resolve && !constr_name((struct sockaddr_in*)&resolved, host, port)) {
        orbcat_fail("unknown host or invalid address: %s", host);
        return 0;
    }
    return 1;
}

/* The port of an endpoint record, kept there in network byte order. */
static int port_of(OrbNetHandle handle) {
    const unsigned char* bytes = (const unsigned char*)&handle->address.port;
    return bytes[0] << 8 | bytes[1];
}

static OrbNetHandle connect_to(const orbcat_options* o) {
    const int limit = o->wait_seconds >= 0 ? o->wait_seconds : CONNECT_SECONDS;
    OrbNetAddr address;
    OrbNetHandle connection;
    if (!orbcat_address(&address, o->host, o->port, 1)) return ORBNET_FAILED;
    connection = OrbNetConnect(address, limit);
    if (connection == ORBNET_TIMED_OUT) {
        orbcat_fail("no connection to %s port %d within %d second%s", o->host, o->port, limit,
                    orbcat_plural(limit));
        return ORBNET_FAILED;
    }
    if (connection == ORBNET_FAILED) {
        orbcat_fail("cannot connect to %s port %d (refused or unreachable)", o->host, o->port);
        return ORBNET_FAILED;
    }
    if (o->verbose) fprintf(stderr, "orbcat: connected to %s port %d\n", o->host, o->port);
    return connection;
}

static OrbNetHandle accept_one(const orbcat_options* o) {
    OrbNetAddr address;
    OrbNetHandle server, connection;
    if (!orbcat_address(&address, o->host, o->port, 1)) return ORBNET_FAILED;
    server = OrbNetServerStart(address);
    if (server == ORBNET_FAILED) {
        orbcat_fail("cannot listen on %s port %d (in use, or not a local address)",
                    *o->host ? o->host : "any address", o->port);
        return ORBNET_FAILED;
    }
    if (o->verbose) fprintf(stderr, "orbcat: listening on port %d\n", o->port);
    do {
        connection = OrbNetServerWaitForConnection(server, o->wait_seconds >= 0 ? o->wait_seconds
                                                                                : WAIT_SLICE_SECONDS);
    } while (connection == ORBNET_TIMED_OUT && o->wait_seconds < 0);
    OrbNetServerStop(server); /* one connection only; it lives on by itself */

    if (connection == ORBNET_TIMED_OUT) {
        orbcat_fail("no connection on port %d within %d second%s", o->port, o->wait_seconds,
                    orbcat_plural(o->wait_seconds));
        return ORBNET_FAILED;
    }
    if (connection == ORBNET_FAILED) {
        orbcat_fail("waiting for a connection on port %d failed", o->port);
        return ORBNET_FAILED;
    }
    if (o->verbose) {
        char peer[16] = "?";
        OrbNetGetConnectedHostName(connection, peer);
        fprintf(stderr, "orbcat: connection from %s port %d\n", peer, port_of(connection));
    }
    return connection;
}

OrbNetHandle orbcat_open_stream(const orbcat_options* options) {
    return options->listen ? accept_one(options) : connect_to(options);
}
