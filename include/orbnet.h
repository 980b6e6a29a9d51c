/*
 * orbnet: a small C interface over the platform's socket layer.
 *
 * IPv4 stream connections and listeners with time limits, timed transfers,
 * a framed return-code message, datagram endpoints and name helpers.
 *
 * Calling order: OrbNetInit, any operations, release every endpoint,
 * OrbNetDone. Every call runs on the caller's thread and blocks for at most
 * the time limits it is given (whole seconds). Nothing is thrown to the
 * caller and there is no error text: results alone report failure.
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
 * it is passed to the release operation of its kind. */
typedef struct OrbNetEndpoint {
    OrbNetSockAddr address; /* remote, peer or local address: see each opener */
    uint32_t socket;        /* the platform socket; all-ones means none */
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

/* Starts the socket layer (version 1.1). Returns 1 on success, else 0.
 * Each successful call needs a matching OrbNetDone. */
ORBNET_API int ORBNET_CALL OrbNetInit(void);

/* Stops the socket layer once. Returns 0 on success, -1 when it was not
 * started (or is already stopped as often as it was started). */
ORBNET_API int ORBNET_CALL OrbNetDone(void);

/* Placeholders: read no arguments, do nothing, return 0. */
ORBNET_API int ORBNET_CALL OrbNetReadToFile(void);
ORBNET_API int ORBNET_CALL OrbNetSendFile(void);

/* ---- Addressing and lookups ------------------------------------------- */

/* Copies host (with its NUL) and port into *record. Returns 0, also for a
 * null host (record untouched). Returns 1 when host has 1024 characters or
 * more (record untouched) or after a fault such as a null record. */
ORBNET_API int ORBNET_CALL FillAddr(OrbNetAddr* record, const char* host, int port);

/* Fills family, port and address of *out (a 16-byte IPv4 socket address)
 * from host text and port: empty or null host gives 0.0.0.0, digits and dots
 * only are converted as dotted text, anything else is looked up as a name.
 * Returns 1 when an address was found; else 0 with the address set to 0.
 * 255.255.255.255 is not found. The reserved bytes are left untouched. */
ORBNET_API int ORBNET_CALL constr_name(struct sockaddr_in* out, const char* host, int port);

/* Writes the official name of host into out, or host itself when none is
 * found. out must hold the longer of the two, NUL included (1025 bytes
 * always suffice). Returns 1, or 0 for a null or empty host, a null out or
 * after a fault. */
ORBNET_API int ORBNET_CALL OrbNetGetFullHostName(const char* host, char* out);

/* Name of an IPv4 address (network byte order), or its dotted text when the
 * reverse lookup finds no name. The text belongs to the library and stays
 * valid on the calling thread until that thread's next lookup; copy it to
 * keep it. Null after a fault. */
ORBNET_API const char* ORBNET_CALL OrbNetIP2Name(uint32_t address);

/* Writes the endpoint's IPv4 address as dotted text into out (16 bytes
 * needed). No name lookup. Returns 1, or 0 for a null out or absent handle. */
ORBNET_API int ORBNET_CALL OrbNetGetConnectedHostName(OrbNetHandle handle, char* out);

/* Stores the endpoint's IPv4 address, network byte order, into *out.
 * Returns 1, or 0 for a null out or absent handle. */
ORBNET_API int ORBNET_CALL OrbNetGetConnectedHostIP(OrbNetHandle handle, uint32_t* out);

/* ---- Stream endpoints ------------------------------------------------- */

/* Connects to address.host:address.port waiting at most timeout_seconds
 * for the connection (0: one check, no wait). The name lookup comes first
 * and is not covered by the limit. Returns a connected endpoint (release it
 * with OrbNetCloseConnection), ORBNET_TIMED_OUT when the limit passed, or 0
 * on failure, a refused or unreachable peer included. */
ORBNET_API OrbNetHandle ORBNET_CALL OrbNetConnect(OrbNetAddr address, int timeout_seconds);

/* Binds a listening endpoint to address (empty host: any local address)
 * with a backlog of 5. The record holds the port as given, so port 0 stays
 * 0 there. Returns the endpoint (release it with OrbNetServerStop) or 0. */
ORBNET_API OrbNetHandle ORBNET_CALL OrbNetServerStart(OrbNetAddr address);

/* Accepts one connection, waiting at most timeout_seconds. Returns the
 * accepted endpoint holding the peer's address (release it with
 * OrbNetCloseConnection), ORBNET_TIMED_OUT when none arrived in time, or 0.
 * The listening endpoint stays open. */
ORBNET_API OrbNetHandle ORBNET_CALL OrbNetServerWaitForConnection(OrbNetHandle server, int timeout_seconds);

/* Closes a listening endpoint and releases its record. */
ORBNET_API void ORBNET_CALL OrbNetServerStop(OrbNetHandle handle);

/* Shuts a connection down both ways, closes it and releases its record. */
ORBNET_API void ORBNET_CALL OrbNetCloseConnection(OrbNetHandle handle);

/* ---- Stream transfer -------------------------------------------------- */
/* Each call sets the socket's time limit for its direction to
 * timeout_seconds (0: no limit) and keeps it set. Results: a byte count,
 * -1 on failure or when the peer closed, -2 when a time limit passed.
 * Two threads may share an endpoint only as one receiver and one sender. */

/* One receive of up to size bytes. A size of 0 yields -1. */
ORBNET_API int ORBNET_CALL OrbNetRecv(OrbNetHandle handle, char* buffer, int size, int timeout_seconds);

/* Receives exactly size bytes, the limit applying to each receive call.
 * Returns size, or -1/-2; bytes that arrived before a failure stay in the
 * buffer. A size of 0 yields -1. */
ORBNET_API int ORBNET_CALL OrbNetRecvBuffer(OrbNetHandle handle, char* buffer, unsigned size, int timeout_seconds);

/* One send of length bytes; -1 without sending when length exceeds the
 * send-buffer size (32768). A length of 0 yields -1. */
ORBNET_API int ORBNET_CALL OrbNetSend(OrbNetHandle handle, const char* data, unsigned length, int timeout_seconds);

/* Sends all length bytes in chunks of the send-buffer size. Returns
 * length (0 for 0 without sending), or -1/-2. */
ORBNET_API int ORBNET_CALL OrbNetSendBuffer(OrbNetHandle handle, const void* data, unsigned length, int timeout_seconds);

/* ---- Return codes ----------------------------------------------------- */

/* Sends code as a 44-byte framed message (10-second limit per step).
 * Returns 40 (the block size), -1 or -2. */
ORBNET_API int ORBNET_CALL OrbNetSendRetCode(OrbNetHandle handle, int code);

/* Reads one return-code message. Returns the code, or -1 on any failure
 * (a code of -1 cannot be told apart from a failure). */
ORBNET_API int ORBNET_CALL OrbNetRecvRetCode(OrbNetHandle handle);

/* ---- Datagrams -------------------------------------------------------- */

/* Binds a datagram endpoint to address (empty host: any local address).
 * Returns the endpoint (release it with OrbNetServerDgStop) or 0. */
ORBNET_API OrbNetHandle ORBNET_CALL OrbNetServerDgStart(OrbNetAddr address);

/* Receives one datagram of up to size bytes, waiting at most
 * timeout_seconds. Returns its length (0 for an empty datagram), -2 when
 * none arrived in time, or -1 (a datagram longer than size included, which
 * is then dropped; a negative size is refused at once). When from is not
 * null it receives the sender's dotted address and port. */
ORBNET_API int ORBNET_CALL OrbNetDgRecv(OrbNetHandle handle, char* buffer, int size, OrbNetAddr* from, int timeout_seconds);

/* Sends one datagram from a fresh socket; an empty host (or any host that
 * resolves to 0.0.0.0) broadcasts to 255.255.255.255. Returns the byte
 * count sent or -1. */
ORBNET_API int ORBNET_CALL OrbNetDgSend(OrbNetAddr address, const void* data, int length);

/* Closes a datagram endpoint and releases its record. */
ORBNET_API void ORBNET_CALL OrbNetServerDgStop(OrbNetHandle handle);

#ifdef __cplusplus
}
#endif

#endif /* ORBNET_H */
