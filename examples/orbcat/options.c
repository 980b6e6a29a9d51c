/* orbcat's command line: options first (flags may be grouped, as in -lu;
 * values attached or separate, as in -w5 or -w 5), then host and port. */
#include "options.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Seconds are handed to orbnet, which counts milliseconds in 32 bits. */
#define MAX_SECONDS 2000000L

/* The default of 10 seconds named here is CONNECT_SECONDS in open.c, so the two must change
   together. */
static const char kUsage[] =
    "usage: orbcat [options] host port           connect to host:port\n"
    "       orbcat -l [options] [address] port   accept one connection on port\n"
    "\n"
    "Copies standard input to the connection and the connection to standard\n"
    "output, and ends when the input has ended and the peer has closed.\n"
    "\n"
    "  -c code     send a return code instead of copying, then close\n"
    "  -r          read a return code instead of copying and print it\n"
    "  -u          datagrams: send standard input as one datagram to host:port\n"
    "              (the host \"\" broadcasts); with -l, receive one datagram,\n"
    "              write it to standard output and report its sender\n"
    "  -w seconds  limit on connecting (default 10) and on waiting for a\n"
    "              connection or a datagram (default: no limit)\n"
    "  -q seconds  after the end of the input, wait at most this long for\n"
    "              the peer to close (default: no limit)\n"
    "  -v          report connections on standard error\n"
    "  -h, --help  show this text\n"
    "  --version   show the version of orbnet that orbcat was built with\n"
    "\n"
    "Exit status: 0 on success, 1 on a failure (one line on standard error),\n"
    "2 on a usage error.\n";

void orbcat_usage(int to_stderr) { fputs(kUsage, to_stderr ? stderr : stdout); }

/* Returns the code that main turns into exit status 2, so a caller can report and leave in one
   statement. The detail is joined on without a separator, so a text that takes one ends in its own
   space. */
static int usage_error(const char* what, const char* detail) {
    fprintf(stderr, "orbcat: %s%s\n", what, detail ? detail : "");
    fputs("Try 'orbcat -h' for the usage.\n", stderr);
    return ORBCAT_USAGE_ERROR;
}

/* A whole decimal number within [low, high]. */
static int number(const char* text, long low, long high, int* out) {
    char* end;
    long value;
    /* strtol sets errno on overflow but does not clear it on success, so an old error would reject
       a good number. */
    errno = 0;
    value = strtol(text, &end, 10);
    /* Refuses text without digits, trailing characters ("5x") and values out of range. The errno
       test matters where long has 32 bits: 3000000000 is then clamped to INT_MAX, which the range
       of -c would accept. On failure *out keeps its value. */
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high) return 0;
    *out = (int)value;
    return 1;
}

/* The value of an option: the rest of its word, or the next word. */
static const char* option_value(const char* rest, int argc, char** argv, int* index) {
    if (*rest) return rest;
    /* Moving the caller's index keeps the value from being parsed as an option afterwards. The
       word is taken even when it starts with a dash, so "-c -1" gives -1. */
    if (*index + 1 < argc) return argv[++*index];
    return NULL;
}

/* Runs after the whole line is read, so the order of the flags does not matter. A limit of 0 or
   more means the option was given, so "-q 0" conflicts too. */
static int check_combination(const orbcat_options* o) {
    if (o->send_code && o->read_code) return usage_error("-c and -r exclude each other", NULL);
    if (o->datagram && (o->send_code || o->read_code))
        return usage_error("-c and -r need a stream connection, not -u", NULL);
    if (o->quit_seconds >= 0 && (o->datagram || o->send_code || o->read_code))
        return usage_error("-q only applies when copying a connection", NULL);
    if (o->datagram && !o->listen && o->wait_seconds >= 0)
        return usage_error("-w does not apply to sending a datagram", NULL);
    return ORBCAT_RUN;
}

int orbcat_parse(int argc, char** argv, orbcat_options* out) {
    int i, rest;
    memset(out, 0, sizeof *out);
    /* 0 is a valid limit, so -1 marks an option that was not given. */
    out->wait_seconds = -1;
    out->quit_seconds = -1;
    out->host = "";
    if (argc < 2) {
        orbcat_usage(1);
        return ORBCAT_USAGE_ERROR;
    }

    /* Stops at the first word that is not an option, a lone "-" included; options after the host
       are therefore counted as operands and refused. */
    for (i = 1; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
        const char* p = argv[i] + 1;
        if (strcmp(argv[i], "--") == 0) {
            ++i;
            break;
        }
        if (strcmp(argv[i], "--help") == 0) return ORBCAT_HELP;
        if (strcmp(argv[i], "--version") == 0) return ORBCAT_VERSION;
        /* No other long options: named whole, not as the flag "-". */
        if (argv[i][1] == '-') return usage_error("unknown option ", argv[i]);
        /* In "-lw5", l sets its flag and continues with the next letter, while w breaks out of the
           switch only, to read "5" as its value below. */
        for (; *p; ++p) {
            const char c = *p;
            const char* value;
            int* target;
            long low = 0, high = MAX_SECONDS;
            switch (c) {
                case 'h': return ORBCAT_HELP;
                case 'l': out->listen = 1; continue;
                case 'u': out->datagram = 1; continue;
                case 'r': out->read_code = 1; continue;
                case 'v': out->verbose = 1; continue;
                case 'w': target = &out->wait_seconds; break;
                case 'q': target = &out->quit_seconds; break;
                case 'c':
                    target = &out->code;
                    /* Every int is a valid code, so a separate flag has to record that one was
                       given. */
                    out->send_code = 1;
                    low = INT_MIN;
                    high = INT_MAX;
                    break;
                default: {
                    char name[3] = {'-', c, '\0'};
                    return usage_error("unknown option ", name);
                }
            }
            value = option_value(p + 1, argc, argv, &i);
            if (!value) {
                char name[3] = {'-', c, '\0'};
                return usage_error("a value is missing after ", name);
            }
            if (!number(value, low, high, target)) {
                return usage_error(c == 'c' ? "the return code must be a 32-bit integer: "
                                            : "seconds must be a whole number from 0 to 2000000: ",
                                   value);
            }
            break;  /* the value took the rest of this word */
        }
    }

    rest = argc - i;
    if (rest == 2) {
        /* Points into argv without a copy, so argv must outlive the options. */
        out->host = argv[i];
        ++i;
    } else if (!(rest == 1 && out->listen)) {
        return usage_error(out->listen ? "expected [address] port" : "expected host and port", NULL);
    }
    /* With one operand or two, i now stands at the port. */
    if (!number(argv[i], 1, 65535, &out->port)) return usage_error("the port must be from 1 to 65535: ", argv[i]);
    return check_combination(out);
}
