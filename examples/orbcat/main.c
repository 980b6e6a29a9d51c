/*
 * orbcat: netcat in miniature on orbnet's public header, to try the library
 * against the tools one knows (nc, socat, a few lines of Python).
 *
 *   orbcat host port              copy stdin to a connection, it to stdout
 *   orbcat -l [address] port      the same on one accepted connection
 *   orbcat -u host port           stdin as one datagram
 *   orbcat -u -l [address] port   one datagram to stdout, its sender on stderr
 *   orbcat [-l] -c code ...       send a return code
 *   orbcat [-l] -r ...            read a return code and print it
 *
 * Every failure ends with a one-line message on stderr and exit status 1.
 */
#include <stdarg.h>
#include <stdio.h>

#include "orbcat.h"
#include "sys.h"

int orbcat_fail(const char* format, ...) {
    va_list args;
    fputs("orbcat: ", stderr);
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
    return 1;
}

const char* orbcat_plural(long count) { return count == 1 ? "" : "s"; }

static int send_code(OrbNetHandle connection, int code) {
    const int sent = OrbNetSendRetCode(connection, code);
    if (sent == -2) return orbcat_fail("sending the return code timed out");
    if (sent < 0) return orbcat_fail("cannot send the return code");
    return 0;
}

static int read_code(OrbNetHandle connection) {
    const int code = OrbNetRecvRetCode(connection);
    /* orbnet reports every failure as -1, so a code of -1 reads as one. */
    if (code == -1) return orbcat_fail("no valid return code received");
    printf("%d\n", code);
    return fflush(stdout) == 0 ? 0 : orbcat_fail("cannot write to standard output");
}

static int run_stream(const orbcat_options* o) {
    int status;
    const OrbNetHandle connection = orbcat_open_stream(o);
    if (connection == ORBNET_FAILED) return 1;
    if (o->send_code)
        status = send_code(connection, o->code);
    else if (o->read_code)
        status = read_code(connection);
    else
        status = orbcat_copy(connection, o->quit_seconds);
    OrbNetCloseConnection(connection);
    return status;
}

int main(int argc, char** argv) {
    orbcat_options options;
    int status;
    switch (orbcat_parse(argc, argv, &options)) {
        case ORBCAT_HELP:
            orbcat_usage(0);
            return 0;
        case ORBCAT_VERSION:
            printf("orbcat (orbnet) %s\n", ORBNET_VERSION_STRING);
            return 0;
        case ORBCAT_USAGE_ERROR:
            return 2;
        default:
            break;
    }
    orbcat_sys_init();
    if (OrbNetInit() != 1) return orbcat_fail("cannot start the socket layer");
    status = options.datagram ? orbcat_datagram(&options) : run_stream(&options);
    OrbNetDone();
    return status;
}
