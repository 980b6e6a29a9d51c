/*
 * A host as Microsoft's toolchain builds it: compiled for the MSVC ABI from
 * the public header alone, linked with lld-link against orbnet.lib and
 * import libraries of kernel32 and ws2_32 made from small export lists, no
 * C runtime. It walks one whole exchange on loopback and checks every
 * result, so the calling convention, the by-value address record, the
 * undecorated names and the import library are proven together.
 *
 * Prints one line per check and exits with 0 when all passed, 1 otherwise.
 */
#include <stddef.h>

#include "orbnet.h"

/* ---- What the host takes from Windows, declared here (no SDK headers) -- */

#define HOST_IMPORT __declspec(dllimport)
HOST_IMPORT void* __stdcall GetStdHandle(unsigned long which);
HOST_IMPORT int __stdcall WriteFile(void* file, const void* data, unsigned long size, unsigned long* written,
                                    void* overlapped);
HOST_IMPORT void __stdcall ExitProcess(unsigned int code);

struct host_sockaddr {
    uint16_t family;
    uint16_t port; /* network byte order */
    uint32_t addr;
    uint8_t zero[8];
};
HOST_IMPORT int __stdcall getsockname(uintptr_t socket, struct host_sockaddr* address, int* length);

/* The compiler may call these for record copies; there is no C runtime. */
void* memcpy(void* to, const void* from, size_t n) {
    unsigned char* t = (unsigned char*)to;
    const unsigned char* f = (const unsigned char*)from;
    while (n--) *t++ = *f++;
    return to;
}
void* memset(void* to, int value, size_t n) {
    unsigned char* t = (unsigned char*)to;
    while (n--) *t++ = (unsigned char)value;
    return to;
}

/* ---- Output ---------------------------------------------------------- */

static size_t text_length(const char* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}
static int same_text(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}
static int same_bytes(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return 0;
    return 1;
}
static void put(const char* s) {
    unsigned long written = 0;
    WriteFile(GetStdHandle((unsigned long)-11), s, (unsigned long)text_length(s), &written, 0);
}
static void put_int(long v) {
    char digits[16];
    int n = 0;
    unsigned long u = v < 0 ? 0ul - (unsigned long)v : (unsigned long)v;
    if (v < 0) put("-");
    do digits[n++] = (char)('0' + u % 10); while ((u /= 10) && n < 15);
    char out[16];
    for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    out[n] = 0;
    put(out);
}

static int failures;

/* One check: its line, and the value seen when it failed. */
static int check(int ok, const char* what, long seen) {
    put(ok ? "ok      " : "FAILED  ");
    put(what);
    if (!ok) {
        put(" (got ");
        put_int(seen);
        put(")");
    }
    put("\r\n");
    if (!ok) ++failures;
    return ok;
}

static int absent(OrbNetHandle h) { return h == ORBNET_FAILED || h == ORBNET_TIMED_OUT; }

static int port_of(OrbNetHandle h) {
    struct host_sockaddr a;
    int length = (int)sizeof a;
    if (getsockname(h->socket, &a, &length) != 0) return 0;
    return (a.port >> 8 | a.port << 8) & 0xFFFF;
}

/* ---- The calling convention, checked at the instruction level --------- */

/* Calls fn(a, b, c) as a C caller does, stores its result, and tells
 * whether fn left the stack pointer where it found it: under __cdecl the
 * caller removes the arguments, a __stdcall callee would remove them
 * itself. A frame pointer would hide that, so it is checked here. */
#if defined(_M_IX86)
int balanced_call3(void* fn, uintptr_t a, uintptr_t b, uintptr_t c, int* result);
__asm__(".text\n"
        ".globl _balanced_call3\n"
        "_balanced_call3:\n"
        "  pushl %ebp\n"
        "  movl %esp, %ebp\n"
        "  pushl %esi\n"
        "  movl %esp, %esi\n"
        "  pushl 20(%ebp)\n"
        "  pushl 16(%ebp)\n"
        "  pushl 12(%ebp)\n"
        "  calll *8(%ebp)\n"
        "  addl $12, %esp\n"
        "  movl 24(%ebp), %ecx\n"
        "  movl %eax, (%ecx)\n"
        "  xorl %eax, %eax\n"
        "  cmpl %esi, %esp\n"
        "  sete %al\n"
        "  movl %esi, %esp\n"
        "  popl %esi\n"
        "  popl %ebp\n"
        "  retl\n");
#else
/* x64 has one calling convention, in which the caller always owns the
 * stack: nothing to tell apart. */
static int balanced_call3(void* fn, uintptr_t a, uintptr_t b, uintptr_t c, int* result) {
    *result = ((int (*)(uintptr_t, uintptr_t, uintptr_t))fn)(a, b, c);
    return 1;
}
#endif

/* ---- The exchange ------------------------------------------------------ */

static OrbNetAddr where, from;

static void exchange(void) {
    static const char request[] = "status of job 42";
    char received[sizeof request];
    char peer[16];
    uint32_t ip = 0;
    int result = -1;

    const int balanced = balanced_call3((void*)&FillAddr, (uintptr_t)&where, (uintptr_t)"127.0.0.1", 0, &result);
    check(balanced, "FillAddr leaves the stack to its caller (__cdecl)", 0);
    check(result == 0, "FillAddr returns 0", result);
    check(same_text(where.host, "127.0.0.1") && where.port == 0, "FillAddr fills the record", where.port);

    if (!check(OrbNetInit() == 1, "OrbNetInit", 0)) return;

    OrbNetHandle server = OrbNetServerStart(where); /* by value, port 0 */
    if (!check(!absent(server), "OrbNetServerStart(127.0.0.1:0)", (long)(intptr_t)server)) goto done;
    const int port = port_of(server);
    check(port > 0, "the listener has a port", port);

    FillAddr(&where, "127.0.0.1", port);
    OrbNetHandle client = OrbNetConnect(where, 5);
    if (!check(!absent(client), "OrbNetConnect within 5 s", (long)(intptr_t)client)) goto stop_server;
    OrbNetHandle accepted = OrbNetServerWaitForConnection(server, 5);
    if (!check(!absent(accepted), "OrbNetServerWaitForConnection within 5 s", (long)(intptr_t)accepted))
        goto close_client;

    check(OrbNetGetConnectedHostName(accepted, peer) == 1 && same_text(peer, "127.0.0.1"),
          "OrbNetGetConnectedHostName gives the peer 127.0.0.1", 0);
    check(OrbNetGetConnectedHostIP(client, &ip) == 1 && ip == 0x0100007Fu,
          "OrbNetGetConnectedHostIP gives 127.0.0.1 in network order", (long)ip);

    result = OrbNetSendBuffer(client, request, sizeof request, 5);
    check(result == (int)sizeof request, "OrbNetSendBuffer sends the request", result);
    result = OrbNetRecvBuffer(accepted, received, sizeof received, 5);
    check(result == (int)sizeof received && same_bytes(received, request, sizeof request),
          "OrbNetRecvBuffer receives it whole", result);
    result = OrbNetSend(accepted, "ok", 2, 5);
    check(result == 2, "OrbNetSend sends 2 bytes", result);
    result = OrbNetRecv(client, received, sizeof received, 5);
    check(result == 2 && same_bytes(received, "ok", 2), "OrbNetRecv receives them", result);

    static const int codes[] = {7, 0, -2, 2147483647, -2147483647 - 1};
    for (unsigned i = 0; i < sizeof codes / sizeof codes[0]; ++i) {
        result = OrbNetSendRetCode(accepted, codes[i]);
        check(result == 40, "OrbNetSendRetCode returns 40", result);
        result = OrbNetRecvRetCode(client);
        check(result == codes[i], "OrbNetRecvRetCode returns the code sent", result);
    }

    OrbNetCloseConnection(accepted);
close_client:
    OrbNetCloseConnection(client);
stop_server:
    OrbNetServerStop(server);

    FillAddr(&where, "127.0.0.1", 0);
    OrbNetHandle dg = OrbNetServerDgStart(where);
    if (check(!absent(dg), "OrbNetServerDgStart(127.0.0.1:0)", (long)(intptr_t)dg)) {
        const int dg_port = port_of(dg);
        FillAddr(&where, "127.0.0.1", dg_port);
        result = OrbNetDgSend(where, "ping", 4); /* by value again */
        check(result == 4, "OrbNetDgSend sends 4 bytes", result);
        FillAddr(&from, "unset", -1);
        result = OrbNetDgRecv(dg, received, sizeof received, &from, 5);
        check(result == 4 && same_bytes(received, "ping", 4), "OrbNetDgRecv receives the datagram", result);
        check(same_text(from.host, "127.0.0.1"), "the sender is 127.0.0.1", 0);
        check(from.port > 0 && from.port < 65536 && from.port != dg_port, "the sender's port is its own socket's",
              from.port);
        OrbNetServerDgStop(dg);
    }

done:
    result = OrbNetDone();
    check(result == 0, "OrbNetDone returns 0", result);
}

void host_start(void) {
    exchange();
    put(failures ? "msvc host: FAILED\r\n" : "msvc host: all checks passed\r\n");
    ExitProcess(failures ? 1 : 0);
}
