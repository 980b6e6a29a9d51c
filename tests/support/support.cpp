#include "support/support.h"

#include <cstring>

#include "frame/address.h"

namespace orbtest {
namespace {

// The library's socket layer and the test's own copy of the platform layer
// are started once for the whole program.
class NetEnvironment : public ::testing::Environment {
public:
    // A fatal failure here keeps GoogleTest from running the tests, so no test meets a layer that
    // did not start.
    void SetUp() override {
        ASSERT_EQ(OrbNetInit(), 1);
        ASSERT_EQ(platform::layer_start(), 0);
    }
    void TearDown() override {
        OrbNetDone();
        platform::layer_stop();
    }
};

// Registered during static initialization, before main reaches RUN_ALL_TESTS. GoogleTest takes
// ownership of the object and deletes it, so nothing here may.
const ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new NetEnvironment);

OrbNetSockAddr loopback(int port) { return sockaddr_of("127.0.0.1", port); }

}  // namespace

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<char> pattern(std::size_t size, unsigned seed) {
    std::vector<char> v(size);
    unsigned x = seed;
    for (char& c : v) {
        // Bits 16 to 23 are used because the low bits of such a generator repeat quickly; the
        // lowest merely alternates. With seed 1 the first x is 0x41C67EA6, which gives the byte
        // 0xC6.
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return v;
}

OrbNetAddr addr(const char* host, int port) {
    OrbNetAddr a;
    std::memset(&a, 0, sizeof a);
    // At most size - 1 characters are copied into the zeroed record, so the host stays terminated;
    // a longer one is cut short.
    std::strncpy(a.host, host, sizeof a.host - 1);
    a.port = port;
    return a;
}

int local_port(platform::Socket s) {
    OrbNetSockAddr a{};
    if (!platform::local_address(s, &a)) return 0;
    return orbnet::from_network16(a.port);
}

Listener::Listener() {
    handle = OrbNetServerStart(addr("127.0.0.1", 0));
    if (handle) port = local_port(handle);
}
Listener::~Listener() { OrbNetServerStop(handle); }

DgEndpoint::DgEndpoint(const char* host) {
    handle = OrbNetServerDgStart(addr(host, 0));
    if (handle) port = local_port(handle);
}
DgEndpoint::~DgEndpoint() { OrbNetServerDgStop(handle); }

Pair::Pair() {
    if (!listener.handle) return;
    // One thread can do both steps: the system completes the connection from the listener's
    // backlog before it is accepted.
    client = OrbNetConnect(addr("127.0.0.1", listener.port), 5);
    server = OrbNetServerWaitForConnection(listener.handle, 5);
}
Pair::~Pair() {
    OrbNetCloseConnection(client);
    OrbNetCloseConnection(server);
}

RawPeer::~RawPeer() { close(); }

void RawPeer::close() {
    if (sock != platform::kNoSocket) platform::close_socket(sock);
    // Forgetting the socket makes a second close, or the destructor after it, do nothing.
    sock = platform::kNoSocket;
}

bool RawPeer::send_all(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    platform::TransferLimit kept{0, true};  // the socket's own, never set here
    while (size > 0) {
        platform::Outcome how;
        long n = platform::send_some(sock, p, size, kept, &how);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool RawPeer::recv_all(void* buffer, std::size_t size, int seconds) {
    platform::TransferLimit limit{seconds};
    char* p = static_cast<char*>(buffer);
    while (size > 0) {
        platform::Outcome how;
        long n = platform::recv_some(sock, p, size, limit, &how);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

RawPeer raw_connect(int port) {
    platform::Socket s = platform::open_stream();
    if (s == platform::kNoSocket) return RawPeer();
    if (platform::connect_start(s, loopback(port)) != platform::Outcome::ok) {
        platform::close_socket(s);
        return RawPeer();
    }
    return RawPeer(s);
}

RawListener::RawListener(int backlog) {
    sock = platform::open_stream();
    if (sock == platform::kNoSocket) return;
    if (!platform::bind_to(sock, loopback(0)) || !platform::listen_on(sock, backlog)) {
        platform::close_socket(sock);
        sock = platform::kNoSocket;
        return;
    }
    port = local_port(sock);
}

RawListener::~RawListener() {
    if (sock != platform::kNoSocket) platform::close_socket(sock);
}

RawPeer RawListener::accept(int seconds) {
    // The long long factor keeps the conversion to milliseconds from overflowing int.
    if (platform::wait_readable(sock, seconds * 1000LL) != platform::Ready::yes) return RawPeer();
    OrbNetSockAddr peer{};
    platform::Outcome how;
    return RawPeer(platform::accept_pending(sock, &peer, &how));
}

RawPeerPair::RawPeerPair() {
    client = OrbNetConnect(addr("127.0.0.1", listener.port), 5);
    peer = listener.accept();
}

RawPeerPair::~RawPeerPair() { OrbNetCloseConnection(client); }

OrbNetSockAddr sockaddr_of(const char* dotted, int port) {
    OrbNetSockAddr a{};
    a.family = 2;
    // The cast keeps the low 16 bits: 65537 would become port 1.
    a.port = orbnet::to_network16(static_cast<std::uint16_t>(port));
    a.addr = platform::parse_dotted(dotted);
    return a;
}

RawDatagram::RawDatagram(const char* ip, int bind_port) {
    sock = platform::open_datagram();
    if (sock == platform::kNoSocket) return;
    if (!platform::bind_to(sock, sockaddr_of(ip, bind_port))) {
        platform::close_socket(sock);
        sock = platform::kNoSocket;
        return;
    }
    port = local_port(sock);
}

RawDatagram::~RawDatagram() {
    if (sock != platform::kNoSocket) platform::close_socket(sock);
}

bool RawDatagram::send_to(int to_port, const void* data, std::size_t size, const char* to_ip) {
    long n = platform::send_to(sock, data, size, sockaddr_of(to_ip, to_port));
    // The sign is tested first, since a negative n cast to size_t would turn into a huge count.
    return n >= 0 && static_cast<std::size_t>(n) == size;
}

long RawDatagram::receive(void* buffer, std::size_t size, int seconds, OrbNetSockAddr* from) {
    if (platform::wait_readable(sock, seconds * 1000LL) != platform::Ready::yes) return -1;
    OrbNetSockAddr sender{};
    long n = platform::receive_from(sock, buffer, size, &sender);
    // The caller's record is left untouched on failure.
    if (n >= 0 && from) *from = sender;
    return n;
}

int closed_port() {
    // Bind, read the port, close: nothing listens there afterwards.
    platform::Socket s = platform::open_stream();
    int port = 0;
    if (platform::bind_to(s, loopback(0))) port = local_port(s);
    platform::close_socket(s);
    return port;
}

}  // namespace orbtest
