// Fuzz target: whatever bytes a peer sends to a return-code receiver.
//
// The bytes go into one end of a connected local stream pair whose writing
// side is then shut, so a message that ends early ends the receive at once
// instead of waiting out the 10-second limit. The receiver is called a few
// times, as a caller reading several codes from one connection would.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "orbnet.h"

namespace {

// More than the receiver accepts in one message (64 KiB) and its prefix,
// less than a local stream pair buffers without a reader.
constexpr std::size_t kMaxInput = 65536 + 1024;
constexpr int kCalls = 4;

void die(const char* what) {
    std::perror(what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (OrbNetInit() != 1) die("OrbNetInit");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return -1;  // not kept in the corpus
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) die("socketpair");
    std::size_t sent = 0;
    while (sent < size) {
        ssize_t n = ::send(pair[1], data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0) die("send to the receiver");
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(pair[1], SHUT_WR);

    OrbNetEndpoint endpoint{};
    endpoint.socket = static_cast<std::uint32_t>(pair[0]);
    for (int i = 0; i < kCalls; ++i) OrbNetRecvRetCode(&endpoint);

    ::close(pair[0]);
    ::close(pair[1]);
    return 0;
}
