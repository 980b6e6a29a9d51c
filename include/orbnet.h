/*
 * orbnet: a small C interface over the platform's socket layer.
 *
 * IPv4 stream connections and listeners with time limits, timed transfers,
 * a length-prefixed return-code message, datagram endpoints and name
 * helpers.
 *
 * Calling order: OrbNetInit, any operations, release every endpoint,
 * OrbNetDone. Every call runs on the caller's thread and blocks for at most
 * the time limits it is given (whole seconds). Nothing is thrown to the
 * caller and there is no error text: results alone report failure.
 *
 * Ownership: an endpoint (OrbNetHandle) returned by an opening operation
 * belongs to the caller until it is passed to the release operation of its
 * kind, and is dangling after that. Text and records the caller passes in
 * stay the caller's; the library keeps no pointer to them after the call.
 * Every text the library writes is NUL-terminated.
 *
 * Threads: operations on different endpoints may run on different threads
 * at once. On one stream endpoint, one thread may receive while another
 * sends; an endpoint must not be released while another thread uses it.
 *
 * Time limits: whole seconds. The transfer operations keep a limit as a
 * 32-bit count of milliseconds, so 1 to 4294967 seconds are meaningful
 * there and 0 means no limit; the waits for a connection or a datagram
 * take any non-negative number, 0 meaning a single check.
 *
 * This header includes no platform header and compiles as C99 and C++.
 */
#ifndef ORBNET_H
#define ORBNET_H

#include <stdint.h>

#if defined(_WIN32)
/* The C calling convention (the caller removes the arguments) whatever the
 * consumer's default; the DLL's export list names every function. */
#  define ORBNET_CALL __cdecl
#  define ORBNET_API
#elif defined(ORBNET_BUILDING) && defined(__GNUC__)
#  define ORBNET_CALL
#  define ORBNET_API __attribute__((visibility("default")))
#else
#  define ORBNET_CALL
#  define ORBNET_API
#endif

/* The library's version. A release of the same major version keeps every
 * export and record as it was (the soname is liborbnet.so.MAJOR, the CMake
 * package accepts any request of that major version); the DLL's version
 * resource and the package files carry the same numbers. */
#define ORBNET_VERSION_MAJOR 0
#define ORBNET_VERSION_MINOR 1
#define ORBNET_VERSION_PATCH 0
#define ORBNET_VERSION_STRING "0.1.0"

#ifdef __cplusplus
extern "C" {
#endif

/* The address record, passed by value: host text and a port in host byte
 * order (only its low 16 bits are used). An empty host means any local
 * address for listening and datagram endpoints, the broadcast address for
 * OrbNetDgSend and 0.0.0.0 for OrbNetConnect. */
typedef struct OrbNetAddr {
    char host[1024]; /* NUL-terminated: a name, dotted IPv4 text, or empty */
    int32_t port;
} OrbNetAddr;

/* An IPv4 socket address in the platform's 16-byte layout (sockaddr_in). */
typedef struct OrbNetSockAddr {
    uint16_t family;  /* always 2 (AF_INET) */
    uint16_t port;    /* network byte order */
    uint32_t addr;    /* network byte order */
    uint8_t zero[8];  /* reserved, never read */
} OrbNetSockAddr;

/* An endpoint record, created by the library and owned by the caller until
 * it is passed to the release operation of its kind.
 *
 * The same 20 bytes on every target: 32-bit and 64-bit Windows, Linux.
 * On 64-bit Windows a SOCKET is pointer-sized, but its value is a kernel
 * handle, and Windows keeps handle values within 32 bits so that 32- and
 * 64-bit processes can hand them to each other; the field stays 32 bits
 * wide, so a host reads it the same way whichever DLL it loads. A socket
 * whose value does not fit (which a layered socket provider could hand
 * out) is closed and the opening operation fails: no value is ever cut. */
typedef struct OrbNetEndpoint {
    OrbNetSockAddr address; /* remote, peer or local address: see each opener */
    uint32_t socket;        /* the platform socket (zero-extended to a SOCKET
                               on 64-bit Windows); all-ones means none */
} OrbNetEndpoint;

typedef OrbNetEndpoint* OrbNetHandle;

/* Handle values that stand for no endpoint. Every operation taking a handle
 * treats all three as absent: it returns its failure result, and a release
 * operation simply returns. */
#define ORBNET_FAILED    ((OrbNetHandle)0)            /* the operation failed */
#define ORBNET_TIMED_OUT ((OrbNetHandle)(intptr_t)-1) /* the time limit passed */
#define ORBNET_INVALID   ((OrbNetHandle)(intptr_t)-2) /* never returned */

#define ORBNET_NO_SOCKET 0xFFFFFFFFu

/* Compile-time checks of the records' sizes (C99 has no static assertion). */
typedef char orbnet_addr_is_1028_bytes[sizeof(OrbNetAddr) == 1028 ? 1 : -1];
typedef char orbnet_sockaddr_is_16_bytes[sizeof(OrbNetSockAddr) == 16 ? 1 : -1];
typedef char orbnet_endpoint_is_20_bytes[sizeof(OrbNetEndpoint) == 20 ? 1 : -1];

struct sockaddr_in;

/* ---- Start-up and shut-down ------------------------------------------- */

/* Starts the socket layer (Windows Sockets version 1.1; on Linux a start
 * count of the library's own). Returns 1 on success, else 0. Every
 * operation that opens a socket or looks a name up fails until it has
 * succeeded; FillAddr and the placeholders do not need it. Each successful
 * call needs a matching OrbNetDone. */
ORBNET_API int ORBNET_CALL OrbNetInit(void);

/* Stops the socket layer once, after every endpoint has been released.
 * Returns 0 on success (note: not 1), -1 when it was not started or is
 * already stopped as often as it was started. On Windows the count is the
 * process's own (WSACleanup): the last stop closes every socket of the
 * process, the host's too, and a stop without its OrbNetInit takes away
 * one of the host's starts. */
ORBNET_API int ORBNET_CALL OrbNetDone(void);

/* Placeholders kept for callers that link against the names: they read no
 * arguments (a caller may pass any, the caller removes them), do nothing
 * and return 0. */
ORBNET_API int ORBNET_CALL OrbNetReadToFile(void);
ORBNET_API int ORBNET_CALL OrbNetSendFile(void);

/* ---- Addressing and lookups ------------------------------------------- */

/* Fills the caller's *record: copies host (with its NUL) into record->host
 * and stores port. Needs no OrbNetInit and does no lookup. Returns 0 on
 * success and also for a null host (record untouched). Returns 1 when host
 * has 1024 characters or more (record untouched, the field holds 1023 and
 * the NUL) or after a fault such as a null record. */
ORBNET_API int ORBNET_CALL FillAddr(OrbNetAddr* record, const char* host, int port);

/* Builds an IPv4 socket address from host text and port into the caller's
 * 16 bytes at out (an OrbNetSockAddr may be passed, cast). Writes family 2,
 * the low 16 bits of port and the address, both in network byte order, and
 * leaves the 8 reserved bytes untouched. A null or empty host gives 0.0.0.0;
 * a text of digits and dots only is converted as a dotted address (so
 * 255.255.255.255, whose value is the conversion's error value, is not
 * found); anything else is looked up as a name, which needs OrbNetInit.
 * Returns 1 when an address was found, else 0 with the address set to 0;
 * 0 without writing for a null out. */
ORBNET_API int ORBNET_CALL constr_name(struct sockaddr_in* out, const char* host, int port);

/* Writes the official name of host (a name, or dotted text looked up in
 * reverse) into the caller's buffer out, or host itself when no name is
 * found. The library is not told the buffer's size: out must hold the
 * longer of host and the name, NUL included; 1025 bytes suffice for any
 * host of at most 1024 characters. Returns 1, or 0 without writing for a
 * null or empty host, a longer host or a null out, and 0 after a fault. */
ORBNET_API int ORBNET_CALL OrbNetGetFullHostName(const char* host, char* out);

/* The official name of an IPv4 address (network byte order, passed by
 * value), or its dotted text when the reverse lookup finds no name. Before
 * OrbNetInit: on Linux the dotted text; on Windows the lookup's answer
 * when the host has started Winsock itself (as Python's socket module and
 * .NET do), else the dotted text (docs/platform.md, "socket layer
 * start"). The text is not the caller's: it belongs to the library, must
 * not be released, and
 * stays valid only on the calling thread until that thread's next orbnet
 * call or the library's unload; copy it to keep it. Null after a
 * fault. */
ORBNET_API const char* ORBNET_CALL OrbNetIP2Name(uint32_t address);

/* Writes the IPv4 address that the endpoint record holds (remote, peer or
 * local, see the opening operations) as dotted text into the caller's
 * buffer out, which needs 16 bytes. No name lookup. Returns 1, or 0 for a
 * null out, an absent handle or after a fault. */
ORBNET_API int ORBNET_CALL OrbNetGetConnectedHostName(OrbNetHandle handle, char* out);

/* Stores the IPv4 address that the endpoint record holds, in network byte
 * order as held, into the caller's *out. Returns 1, or 0 for a null out,
 * an absent handle or after a fault. */
ORBNET_API int ORBNET_CALL OrbNetGetConnectedHostIP(OrbNetHandle handle, uint32_t* out);

/* ---- Stream endpoints ------------------------------------------------- */

/* Opens a stream connection to address.host and address.port (the record
 * is copied; an empty host means 0.0.0.0, which reaches a listener on the
 * local host on Linux and is refused on Windows), waiting at most
 * timeout_seconds for it (0: one check without waiting; negative: 0 is
 * returned). The name lookup comes first and is not covered by the limit.
 * Returns a connected endpoint holding the remote address, tuned with
 * 32 KiB buffers, keep-alive and no send delay (TCP_NODELAY); the caller
 * owns it and releases it with OrbNetCloseConnection. Returns
 * ORBNET_TIMED_OUT when the limit passed, or 0 on failure: a host that
 * does not resolve, a refused or unreachable peer, no OrbNetInit. No
 * socket is left open on failure. On Windows a refused or unreachable peer
 * gives 0 only when the limit outlasts the system's own retries
 * (docs/platform.md, "refused connect"), else ORBNET_TIMED_OUT. */
ORBNET_API OrbNetHandle ORBNET_CALL OrbNetConnect(OrbNetAddr address, int timeout_seconds);

/* Opens a listening endpoint bound to address (copied; an empty host means
 * any local address) with a backlog of 5 and no address reuse: a server
 * restarted on its port may find it taken while the last connections of
 * the one before wait out their close (TIME_WAIT, about a minute on
 * Linux), and on Windows a program that binds it with SO_REUSEADDR takes
 * it over (docs/platform.md, "binding a port"). The record
 * holds the address as built, so port 0 stays 0 there although the system
 * chose a port. Returns the endpoint, which the caller owns and releases
 * with OrbNetServerStop, or 0 when the port is taken, the host is not a
 * local address or does not resolve, or OrbNetInit was not called. */
ORBNET_API OrbNetHandle ORBNET_CALL OrbNetServerStart(OrbNetAddr address);

/* Accepts one connection on the listening endpoint server, waiting at
 * most timeout_seconds (0: one check; negative: 0 is returned). Returns a
 * new endpoint holding the peer's address, tuned like a connected one; the
 * caller owns it and releases it with OrbNetCloseConnection. Returns
 * ORBNET_TIMED_OUT when no connection arrived in time, or 0 on failure or
 * for an absent handle. The listening endpoint stays open for more waits,
 * and accepted endpoints live on after it is stopped. */
ORBNET_API OrbNetHandle ORBNET_CALL OrbNetServerWaitForConnection(OrbNetHandle server, int timeout_seconds);

/* Closes the socket of a stream or listening endpoint (no shutdown) and
 * releases its record; the handle is dangling afterwards. Absent handles
 * are ignored. Not for datagram endpoints. */
ORBNET_API void ORBNET_CALL OrbNetServerStop(OrbNetHandle handle);

/* Shuts a stream connection down in both directions, closes it and
 * releases its record; the handle is dangling afterwards. Data already
 * sent is still delivered before the peer sees the end, unless data from
 * the peer was left unread (the system may then reset the connection).
 * Absent handles are ignored. Not for datagram endpoints. */
ORBNET_API void ORBNET_CALL OrbNetCloseConnection(OrbNetHandle handle);

/* ---- Stream transfer -------------------------------------------------- */
/* On connected and accepted endpoints. Each call sets the socket's time
 * limit for its direction to timeout_seconds (0: no limit) and keeps it
 * set. Results: a byte count, -1 on failure, for an absent handle, a null
 * buffer, or when the peer closed; -2 when a time limit passed. Buffers
 * stay the caller's. Two threads may share an endpoint only as one
 * receiver and one sender.
 * After -2 from a receive the connection is as it was: nothing was taken
 * from it. On Linux a send's -2 leaves the stream usable too. On Windows a
 * send's limit runs out in a wait for room before its call, but the call
 * can still wait until the limit passes: a single send larger than the
 * room found, a send after the peer ended its side of the stream, or one
 * whose wait raced another thread's receive of the peer's last unread
 * bytes. So after -2 from a send on Windows the stream's state is unknown
 * (how much was sent, and whether the socket still works): close the
 * endpoint. */

/* One receive of up to size bytes into buffer, waiting at most
 * timeout_seconds for the first byte. Returns 1 to size. A size of 0 or
 * less yields -1. */
ORBNET_API int ORBNET_CALL OrbNetRecv(OrbNetHandle handle, char* buffer, int size, int timeout_seconds);

/* Receives exactly size bytes into buffer, the limit applying to each
 * receive call in its loop. Returns size, or -1/-2 without saying how many
 * bytes came; those stay at the start of the buffer, and the connection is
 * then best closed. A size of 0, or above 2147483647, yields -1. */
ORBNET_API int ORBNET_CALL OrbNetRecvBuffer(OrbNetHandle handle, char* buffer, unsigned size, int timeout_seconds);

/* One send of up to length bytes from data. Returns the count sent. Yields
 * -1 without sending when length exceeds the socket's send buffer (32768
 * bytes), and -1 for a length of 0. */
ORBNET_API int ORBNET_CALL OrbNetSend(OrbNetHandle handle, const char* data, unsigned length, int timeout_seconds);

/* Sends all length bytes from data in chunks of the send-buffer size
 * (32768 bytes, which also stands in for a size that reads back as 0; on
 * Windows half of it, 16384), the limit applying to each chunk. Returns length, or -1/-2 without saying how much
 * was sent (on Windows, close the endpoint after -2). Null data yields -1,
 * even with a length of 0; otherwise a length of 0 yields 0 without a send
 * call. A length above 2147483647 yields -1. */
ORBNET_API int ORBNET_CALL OrbNetSendBuffer(OrbNetHandle handle, const void* data, unsigned length, int timeout_seconds);

/* ---- Return codes ----------------------------------------------------- */

/* Sends code on a stream connection as the 44-byte return-code message (a
 * little-endian length of 40, then a 40-byte block holding the code), with
 * a 10-second limit per step. Returns 40 (the block's size), or -1/-2 as
 * the failing send reported it; -1 for an absent handle. The connection
 * stays open (on Windows, close it after -2). */
ORBNET_API int ORBNET_CALL OrbNetSendRetCode(OrbNetHandle handle, int code);

/* Reads one return-code message from a stream connection, with a
 * 10-second limit per receive. Returns the code, or -1 on any failure: a
 * time limit, a closed peer, an announced length of 0 or above 65536
 * (refused before anything is allocated), a block that is not whole within
 * the bytes received, a block id other than 1, or no item with id 1 of at
 * least 4 bytes.
 * A code of -1 cannot be told apart from a failure. The connection stays
 * open; after a failure it is best closed. */
ORBNET_API int ORBNET_CALL OrbNetRecvRetCode(OrbNetHandle handle);

/* ---- Datagrams -------------------------------------------------------- */

/* Opens a datagram endpoint bound to address (copied; an empty host means
 * any local address). The record holds the address as built, so port 0
 * stays 0 there. Returns the endpoint, which the caller owns and releases
 * with OrbNetServerDgStop (only that), or 0 when the port is taken, the
 * host is not local or does not resolve, or OrbNetInit was not called. */
ORBNET_API OrbNetHandle ORBNET_CALL OrbNetServerDgStart(OrbNetAddr address);

/* Receives one datagram of up to size bytes into buffer, waiting at most
 * timeout_seconds (0: one check; negative: -1). Returns its length (0 for
 * an empty datagram), -2 when none arrived in time, or -1 on failure: an
 * absent handle, a null buffer, a negative size, or a datagram longer than
 * size, which is then dropped. When from is not null and a datagram was
 * received, the caller's *from gets the sender's dotted address (at most
 * 15 characters) and port in host byte order. */
ORBNET_API int ORBNET_CALL OrbNetDgRecv(OrbNetHandle handle, char* buffer, int size, OrbNetAddr* from, int timeout_seconds);

/* Sends length bytes from data as one datagram to address.host and
 * address.port (the record is copied), from a socket of its own that is
 * closed before the call returns. An empty host (or any host that comes
 * out as 0.0.0.0) broadcasts to 255.255.255.255; the text 255.255.255.255
 * itself is refused. Returns the byte count sent (0 for an empty datagram)
 * or -1: a host that does not resolve, a negative length, a null data with
 * a non-zero length, a datagram too long for the network. */
ORBNET_API int ORBNET_CALL OrbNetDgSend(OrbNetAddr address, const void* data, int length);

/* Closes a datagram endpoint and releases its record; the handle is
 * dangling afterwards. Absent handles are ignored. Only for datagram
 * endpoints. */
ORBNET_API void ORBNET_CALL OrbNetServerDgStop(OrbNetHandle handle);

#ifdef __cplusplus
}
#endif

#endif /* ORBNET_H */
