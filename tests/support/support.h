// Helpers shared by the tests: address records, ports of listeners, raw
// peers written on the platform layer (not on the library's exports),
// descriptor counts and pages that fault.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orbnet.h"
#include "platform/platform.h"

namespace orbtest {

namespace platform = orbnet::platform;

using Clock = std::chrono::steady_clock;
// Seconds passed since start, on the clock the library's waits use.
double seconds_since(Clock::time_point start);

// Bytes that differ from one position to the next and from one seed to
// another, so that a misplaced, lost or repeated chunk shows.
std::vector<char> pattern(std::size_t size, unsigned seed = 1);

OrbNetAddr addr(const char* host, int port);

// The port the system gave a socket bound to port 0.
int local_port(platform::Socket s);
inline int local_port(OrbNetHandle h) { return local_port(h->socket); }

// A listening endpoint on 127.0.0.1 with a port of the system's choosing.
struct Listener {
    OrbNetHandle handle = nullptr;
    int port = 0;
    Listener();
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
};

// A datagram endpoint opened through the library on host (empty: any
// local address) with a port of the system's choosing.
struct DgEndpoint {
    OrbNetHandle handle = nullptr;
    int port = 0;
    explicit DgEndpoint(const char* host = "127.0.0.1");
    ~DgEndpoint();
    DgEndpoint(const DgEndpoint&) = delete;
    DgEndpoint& operator=(const DgEndpoint&) = delete;
};

// A connected client and the server's side of it, both through the library.
struct Pair {
    Listener listener;
    OrbNetHandle client = nullptr;
    OrbNetHandle server = nullptr;
    Pair();
    ~Pair();
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;
};

// A raw socket peer, blocking, on the platform layer.
struct RawPeer {
    platform::Socket sock = platform::kNoSocket;
    RawPeer() = default;
    explicit RawPeer(platform::Socket s) : sock(s) {}
    ~RawPeer();
    RawPeer(RawPeer&& o) noexcept : sock(o.sock) { o.sock = platform::kNoSocket; }
    RawPeer& operator=(RawPeer&& o) noexcept {
        if (this != &o) {
            close();
            sock = o.sock;
            o.sock = platform::kNoSocket;
        }
        return *this;
    }
    bool send_all(const void* data, std::size_t size);
    // Reads exactly size bytes, each call waiting at most seconds.
    bool recv_all(void* buffer, std::size_t size, int seconds = 10);
    void close();
};

// A raw client connected to 127.0.0.1:port.
RawPeer raw_connect(int port);
// A raw listener on 127.0.0.1 with a system-chosen port.
struct RawListener {
    platform::Socket sock = platform::kNoSocket;
    int port = 0;
    explicit RawListener(int backlog = 16);
    ~RawListener();
    RawPeer accept(int seconds = 10);
};

// A library client connected to a raw peer on the server side.
struct RawPeerPair {
    RawListener listener;
    OrbNetHandle client = nullptr;
    RawPeer peer;
    RawPeerPair();
    ~RawPeerPair();
    RawPeerPair(const RawPeerPair&) = delete;
    RawPeerPair& operator=(const RawPeerPair&) = delete;
};

// An IPv4 socket address from dotted text and a port in host order.
OrbNetSockAddr sockaddr_of(const char* dotted, int port);

// A raw UDP socket on the platform layer, bound to the dotted address ip
// and port (0: the system's choice; the port member then holds it). sock
// stays kNoSocket when the socket cannot be made or bound.
struct RawDatagram {
    platform::Socket sock = platform::kNoSocket;
    int port = 0;
    explicit RawDatagram(const char* ip = "127.0.0.1", int bind_port = 0);
    ~RawDatagram();
    RawDatagram(const RawDatagram&) = delete;
    RawDatagram& operator=(const RawDatagram&) = delete;
    // Sends one datagram to to_ip:to_port; true when all size bytes went.
    bool send_to(int to_port, const void* data, std::size_t size, const char* to_ip = "127.0.0.1");
    // Receives one datagram, waiting at most seconds: its length, or -1
    // (nothing in time, or longer than size).
    long receive(void* buffer, std::size_t size, int seconds = 10, OrbNetSockAddr* from = nullptr);
};

// What the system reports about one socket. A field stays empty where the
// platform offers no way to read it back; tests then look at behaviour.
struct SocketState {
    std::optional<bool> keepalive;
    std::optional<int> recv_buffer;   // as it was set (Linux reports double; halved here)
    std::optional<int> send_buffer;   // likewise
    std::optional<bool> inheritable;  // false: close-on-exec (Linux), not inheritable (Windows)
    std::optional<bool> nonblocking;  // empty on Windows, which has no read-back
    std::optional<bool> nodelay;
    // The time limits of each direction in milliseconds (0: none).
    std::optional<long> recv_timeout_ms;
    std::optional<long> send_timeout_ms;
};
SocketState socket_state(platform::Socket s);

// A second descriptor (Linux) or handle (Windows) of the same socket, so
// that the socket outlives a close of the first; kNoSocket when none can
// be had. Released with close_duplicate.
platform::Socket duplicate_socket(platform::Socket s);
void close_duplicate(platform::Socket s);

// How many connections the system completes for a listener with this
// backlog before anything is accepted; 0 where that is not known.
int connections_queued_for(int backlog);

// Open descriptors (Linux) or handles (Windows) of this process.
int open_handle_count();
// The handles of the kinds the library makes: its sockets and files (the
// object type "File" on Windows; every descriptor on Linux). On Windows the
// system also makes events, semaphores and threads for a process's threads
// and locks, and keeps some of them for a while or for good (wine does,
// the more the busier the machine), so they come and go with the load,
// not with what a test leaves behind; the library makes none of them. The
// leak check around every test counts these.
int open_files_and_sockets();

// The socket's TCP_NODELAY as it reads back (0 or 1), -1 when it cannot be read.
int nodelay_of(platform::Socket s);

// Makes the socket's close end the connection with a reset (a linger of
// 0) instead of an orderly end; false when the option is refused.
bool reset_on_close(platform::Socket s);

// What the process's heaps hold for their callers now: the C heap on
// Linux (its blocks uncounted there); on Windows every heap of the
// process, since the C runtime's heap, where the DLL allocates, is one of
// its own beside the process heap. -1 where it cannot be read.
struct HeapUse {
    long long bytes = -1;
    long long blocks = -1;
};
HeapUse heap_in_use();

// True when the Windows build runs under wine rather than Windows.
bool under_wine();

// Addresses that fault when touched.
void* unmapped_page();   // a page that nothing in the process maps; null when none is found:
// the case that needs one is skipped, with this reason.
inline constexpr const char* kNoUnmappedPage =
    "no unmapped page found: msync reports no low page as unmapped (so under qemu-user for 32-bit guests)";
void* noaccess_page();   // a mapped page without any access
// A page of a shared file mapping past the file's end, whose touch is a bus
// error (SIGBUS) rather than a segmentation fault; null where the system
// maps no such page (Windows keeps every view inside its file).
void* page_past_file_end();
// A new read-only page whose first word holds pointer; kept for the life
// of the test program.
void** readonly_page_holding(void* pointer);

// Runs a shell command (POSIX) with its output captured; true when it
// exited 0. On failure *said, when given, names the command and holds what
// it printed, so a skip can give the cause in the command's own words.
bool run_shell(const std::string& command, std::string* said = nullptr);

// True where sockets are small descriptor numbers (POSIX), which a
// select-based wait could only watch up to 1024; Windows socket handles
// have no such numbering.
bool sockets_are_small_numbers();

// Descriptors held open so that every one the process opens next is
// numbered above a bound, the soft descriptor limit raised as needed (and
// put back afterwards). Where sockets are not small numbers it holds
// nothing and fill always succeeds.
class DescriptorBallast {
public:
    DescriptorBallast() = default;
    ~DescriptorBallast();
    DescriptorBallast(const DescriptorBallast&) = delete;
    DescriptorBallast& operator=(const DescriptorBallast&) = delete;
    // Fills up to above, leaving room for spare descriptors more. Empty on
    // success, else why the process cannot hold that many.
    std::string fill(int above, int spare);

private:
    std::vector<int> held_;
    long long saved_soft_limit_ = -1;  // -1: the limit was not raised
};

// A port on 127.0.0.1 that nothing listens on, at least for the moment.
int closed_port();

}  // namespace orbtest
