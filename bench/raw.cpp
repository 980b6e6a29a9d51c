// The raw baseline's steps written on top of each half's calls: the loops,
// the pairs and the return-code message.
#include "raw.h"

#include <cstdint>

#include "harness.h"

namespace raw {

void send_all(int fd, const void* data, std::size_t size, std::size_t chunk, bool as_library) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const std::size_t part = size < chunk ? size : chunk;
        if (as_library) library_before_send(fd, p, part);
        const long n = send_once(fd, p, part);
        if (n <= 0) bench::fail("raw send");
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void recv_exact(int fd, void* buffer, std::size_t size, bool as_library) {
    char* p = static_cast<char*>(buffer);
    while (size > 0) {
        if (as_library) library_before_recv(fd, p, size);
        const long n = recv_once(fd, p, size);
        if (n <= 0) bench::fail("raw recv");
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

Pair connect_pair(bool tune_it, Nagle nagle) {
    int port = 0;
    int listener = listen_loopback(&port);
    Pair pair;
    pair.client = connect_loopback(port, false);
    pair.server = accept_one(listener, false);
    if (tune_it) {
        tune(pair.client, nagle);
        tune(pair.server, nagle);
    }
    close_socket(listener);
    return pair;
}

void close_pair(Pair& pair) {
    close_stream(pair.client);
    close_stream(pair.server);
    // Back to -1, so the caller's pair no longer names descriptors that the system may hand out
    // again.
    pair = Pair{};
}

void limit_pair(const Pair& pair) {
    for (int fd : {pair.client, pair.server}) {
        library_send_options(fd, 1);
        library_recv_options(fd);
    }
}

namespace {

// Lowest byte first whatever the host's byte order: 300 becomes 44, 1, 0, 0.
void put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t get32(const unsigned char* p) {
    // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 128 or more
    // would shift into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

constexpr std::size_t kCodeMessageBytes = 44;

}  // namespace

void send_code(int fd, int code, bool as_library) {
    static const std::uint32_t fields[11] = {40, 1, 0, 40, 2, 1, 4, 0, 0, 4, 0};
    unsigned char m[kCodeMessageBytes];
    for (int i = 0; i < 11; ++i) put32(m + 4 * i, fields[i]);
    put32(m + 28, static_cast<std::uint32_t>(code));
    // The library's whole-buffer send: its options once, then the sends.
    const std::size_t chunk = as_library ? library_send_options(fd, sizeof m) : kChunkBytes;
    send_all(fd, m, sizeof m, chunk, as_library);
}

int recv_code(int fd, bool as_library) {
    unsigned char m[kCodeMessageBytes];
    if (as_library) {
        // The limit once per message, the length field apart from the block.
        library_recv_options(fd);
        recv_exact(fd, m, 4, true);
        recv_exact(fd, m + 4, sizeof m - 4, true);
    } else {
        recv_exact(fd, m, sizeof m);
    }
    // The checks a careful raw reader makes: length, block id, item id and size.
    if (get32(m) != 40 || get32(m + 4) != 1 || get32(m + 20) != 1 || get32(m + 24) != 4) bench::fail("raw message");
    return static_cast<int>(get32(m + 28));
}

}  // namespace raw
