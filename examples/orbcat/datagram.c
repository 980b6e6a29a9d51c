/* One datagram: standard input sent as one datagram, or one datagram
 * received, written to standard output and its sender reported. */
#include <stdio.h>

#include "orbcat.h"
#include "sys.h"

/* The largest payload of an IPv4 UDP datagram. */
#define MAX_DATAGRAM 65507
#define WAIT_SLICE_SECONDS 3600

static char g_buffer[MAX_DATAGRAM + 1];

/* All of standard input into g_buffer: its length, or -1 after a message
 * when it cannot be read or holds more than one datagram. */
static long read_all_input(void) {
    long total = 0;
    for (;;) {
        const long n = orbcat_read_input(g_buffer + total, sizeof g_buffer - (unsigned long)total);
        if (n == 0) return total;
        if (n < 0) {
            orbcat_fail("cannot read standard input");
            return -1;
        }
        total += n;
        if (total > MAX_DATAGRAM) {
            orbcat_fail("the input is longer than one datagram (%d bytes)", MAX_DATAGRAM);
            return -1;
        }
    }
}

static int send_one(const orbcat_options* o) {
    OrbNetAddr address;
    long length;
    int sent;
    if (!orbcat_address(&address, o->host, o->port, 1)) return 1;
    length = read_all_input();
    if (length < 0) return 1;
    sent = OrbNetDgSend(address, g_buffer, (int)length);
    if (sent != length) {
        return *o->host ? orbcat_fail("cannot send the datagram to %s port %d", o->host, o->port)
                        : orbcat_fail("cannot broadcast the datagram to port %d", o->port);
    }
    if (o->verbose) {
        fprintf(stderr, "orbcat: sent %d byte%s to %s port %d\n", sent, orbcat_plural(sent),
                *o->host ? o->host : "broadcast", o->port);
    }
    return 0;
}

static int receive_one(const orbcat_options* o) {
    OrbNetAddr address, from;
    OrbNetHandle endpoint;
    int got;
    if (!orbcat_address(&address, o->host, o->port, 1)) return 1;
    endpoint = OrbNetServerDgStart(address);
    if (endpoint == ORBNET_FAILED) {
        return orbcat_fail("cannot receive on %s port %d (in use, or not a local address)",
                           *o->host ? o->host : "any address", o->port);
    }
    do {
        got = OrbNetDgRecv(endpoint, g_buffer, (int)sizeof g_buffer, &from,
                           o->wait_seconds >= 0 ? o->wait_seconds : WAIT_SLICE_SECONDS);
    } while (got == -2 && o->wait_seconds < 0);
    OrbNetServerDgStop(endpoint);

    if (got == -2) {
        return orbcat_fail("no datagram on port %d within %d second%s", o->port, o->wait_seconds,
                           orbcat_plural(o->wait_seconds));
    }
    if (got < 0) return orbcat_fail("receiving a datagram on port %d failed", o->port);
    if (!orbcat_write_output(g_buffer, (unsigned long)got)) return orbcat_fail("cannot write to standard output");
    /* The sender report: always shown, apart from the payload on stdout. */
    fprintf(stderr, "orbcat: %d byte%s from %s port %d\n", got, orbcat_plural(got), from.host, (int)from.port);
    return 0;
}

int orbcat_datagram(const orbcat_options* options) {
    return options->listen ? receive_one(options) : send_one(options);
}
