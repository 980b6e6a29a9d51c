/* orbcat's command line. */
#ifndef ORBCAT_OPTIONS_H
#define ORBCAT_OPTIONS_H

typedef struct orbcat_options {
    int listen;         /* -l: accept one connection, or receive one datagram */
    int datagram;       /* -u */
    int send_code;      /* -c given: send code instead of copying */
    int code;
    int read_code;      /* -r: read a return code instead of copying */
    int verbose;        /* -v */
    int wait_seconds;   /* -w, or -1 when not given */
    int quit_seconds;   /* -q, or -1 when not given */
    const char* host;   /* "" when a listener names no address */
    int port;
} orbcat_options;

enum { ORBCAT_RUN, ORBCAT_HELP, ORBCAT_VERSION, ORBCAT_USAGE_ERROR };

/* Fills *out from the arguments. ORBCAT_RUN when they make sense,
 * ORBCAT_HELP for -h, ORBCAT_VERSION for --version, ORBCAT_USAGE_ERROR after printing what is wrong. */
int orbcat_parse(int argc, char** argv, orbcat_options* out);

/* The usage text, to stdout for -h, to stderr after a usage error. */
void orbcat_usage(int to_stderr);

#endif
