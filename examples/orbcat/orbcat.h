/* The parts of orbcat, each in a file of its own. */
#ifndef ORBCAT_H
#define ORBCAT_H

#include <orbnet.h>

#include "options.h"

/* Prints "orbcat: <message>" and a newline on stderr; returns 1, the
 * failure exit status. */
int orbcat_fail(const char* format, ...);

/* "" for a count of 1, "s" for any other: "1 second", "2 seconds". */
const char* orbcat_plural(long count);

/* The address record for host and port; 0 after a one-line message when
 * the host text does not fit or (resolve) does not name an address. */
int orbcat_address(OrbNetAddr* out, const char* host, int port, int resolve);

/* Connects, or listens and accepts one connection, as the options say.
 * The connection, or 0 after a one-line message. */
OrbNetHandle orbcat_open_stream(const orbcat_options* options);

/* Copies standard input to the connection and the connection to standard
 * output until both have ended. Returns the exit status; the caller closes
 * the connection. */
int orbcat_copy(OrbNetHandle connection, int quit_seconds);

/* One datagram: sends standard input, or (listen) receives one. Returns
 * the exit status. */
int orbcat_datagram(const orbcat_options* options);

#endif
