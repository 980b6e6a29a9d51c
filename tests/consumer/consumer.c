/*
 * A program that uses orbnet the way a C project does: the header alone,
 * compiled as strict C99, and one stream exchange on loopback through the
 * linked library (connect, accept, a buffer each way, a return code).
 */
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <orbnet.h>

static int absent(OrbNetHandle h) { return h == ORBNET_FAILED || h == ORBNET_TIMED_OUT; }

static int check(int ok, const char* what) {
    if (!ok) fprintf(stderr, "consumer: %s failed\n", what);
    return ok;
}

int main(void) {
    static const char request[] = "request from a C consumer";
    char received[sizeof request];
    OrbNetAddr where;
    OrbNetHandle server = ORBNET_FAILED, client = ORBNET_FAILED, accepted = ORBNET_FAILED;
    /* A port in a high range, starting from the clock so that runs side by
     * side rarely meet; one that is taken moves the search on. */
    unsigned start = (unsigned)time(NULL);
    int port = 0, i, ok = 0;

    if (!check(OrbNetInit() == 1, "OrbNetInit")) return 1;
    for (i = 0; i < 200 && absent(server); ++i) {
        port = 20000 + (int)((start + (unsigned)i * 97u) % 40000u);
        if (FillAddr(&where, "127.0.0.1", port) != 0) break;
        server = OrbNetServerStart(where);
    }
    if (!check(!absent(server), "OrbNetServerStart")) goto done;

    client = OrbNetConnect(where, 10);
    if (!check(!absent(client), "OrbNetConnect")) goto done;
    accepted = OrbNetServerWaitForConnection(server, 10);
    if (!check(!absent(accepted), "OrbNetServerWaitForConnection")) goto done;

    if (!check(OrbNetSendBuffer(client, request, sizeof request, 10) == (int)sizeof request, "OrbNetSendBuffer"))
        goto done;
    if (!check(OrbNetRecvBuffer(accepted, received, sizeof received, 10) == (int)sizeof received &&
                   memcmp(received, request, sizeof request) == 0,
               "OrbNetRecvBuffer"))
        goto done;
    if (!check(OrbNetSendRetCode(accepted, 42) == 40, "OrbNetSendRetCode")) goto done;
    if (!check(OrbNetRecvRetCode(client) == 42, "OrbNetRecvRetCode")) goto done;
    ok = 1;

done:
    OrbNetCloseConnection(client);
    OrbNetCloseConnection(accepted);
    OrbNetServerStop(server);
    if (!check(OrbNetDone() == 0, "OrbNetDone")) ok = 0;
    if (ok) printf("consumer: stream exchange on port %d ok\n", port);
    return ok ? 0 : 1;
}
