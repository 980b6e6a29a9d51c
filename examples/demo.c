/*
 * One whole exchange on loopback, step by step: a server listens, a client
 * connects with a time limit and sends a request, the server reads it and
 * answers with a return code, the client reads the code, both close.
 *
 * Single-threaded on purpose: every step fits in the sockets' buffers, so
 * the two sides can take turns. Uses the public header only.
 *
 *   demo [port]     (default: the first free port from 20800 on, below the
 *                   range the system hands out to connections)
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "orbnet.h"

static int step(int ok, const char* what) {
    printf("%-58s %s\n", what, ok ? "ok" : "FAILED");
    return ok;
}

static int absent(OrbNetHandle h) { return h == ORBNET_FAILED || h == ORBNET_TIMED_OUT; }

int main(int argc, char** argv) {
    static const char request[] = "GET status of job 42";
    const int answer = 7;
    char received[sizeof request];
    char line[128];
    OrbNetAddr where;
    OrbNetHandle server = ORBNET_FAILED, client = ORBNET_FAILED, accepted = ORBNET_FAILED;
    int port = argc > 1 ? atoi(argv[1]) : 0;
    int code = -1, failed = 1, i;

    if (!step(OrbNetInit() == 1, "start the socket layer")) return 1;

    /* The server binds to any local address; a port in use moves it on. */
    for (i = 0; i < 20 && absent(server); ++i) {
        int p = port ? port : 20800 + i;
        FillAddr(&where, "", p);
        server = OrbNetServerStart(where);
        if (!absent(server)) port = p;
        if (argc > 1) break;
    }
    sprintf(line, "server listens on port %d (backlog 5)", port);
    if (!step(!absent(server), line)) goto done;

    FillAddr(&where, "127.0.0.1", port);
    client = OrbNetConnect(where, 5);
    if (!step(!absent(client), "client connects to 127.0.0.1 within 5 seconds")) goto done;

    accepted = OrbNetServerWaitForConnection(server, 5);
    if (!absent(accepted)) {
        char peer[16] = "";
        OrbNetGetConnectedHostName(accepted, peer);
        sprintf(line, "server accepts the connection from %s", peer);
    } else {
        sprintf(line, "server accepts the connection");
    }
    if (!step(!absent(accepted), line)) goto done;

    sprintf(line, "client sends its request (%u bytes)", (unsigned)sizeof request);
    if (!step(OrbNetSendBuffer(client, request, sizeof request, 5) == (int)sizeof request, line)) goto done;

    if (!step(OrbNetRecvBuffer(accepted, received, sizeof received, 5) == (int)sizeof received &&
                  memcmp(received, request, sizeof request) == 0,
              "server reads the whole request"))
        goto done;
    printf("    request: \"%s\"\n", received);

    sprintf(line, "server answers with return code %d", answer);
    if (!step(OrbNetSendRetCode(accepted, answer) == 40, line)) goto done;

    code = OrbNetRecvRetCode(client);
    sprintf(line, "client reads the return code: %d", code);
    if (!step(code == answer, line)) goto done;
    failed = 0;

done:
    OrbNetCloseConnection(client);
    OrbNetCloseConnection(accepted);
    OrbNetServerStop(server);
    step(1, "both sides close, the server stops");
    if (!step(OrbNetDone() == 0, "stop the socket layer")) failed = 1;
    printf("%s\n", failed ? "exchange FAILED" : "exchange complete");
    return failed;
}
