// Not a test: a soak of resets during whole-buffer sends, through the DLL
// as a host calls it. Each of 32 threads, again and again, connects to a
// peer of its own that reads little, starts OrbNetSendBuffer of 4 MiB with
// a limit of 3 seconds, and has the peer reset the connection (a close with
// a zero linger) after a few milliseconds. Every such send must give -1 at
// once; a -2 is a send that waited out its limit although the connection
// was gone. It prints the count of each result and the slowest send, and
// exits 1 when any send gave -2 or took longer than a second.
//
// After the Windows build (README), under wine:
//   build-win/bin/send_reset_soak.exe [scenarios per thread, default 150]
// run with cmake/wine-run.sh, or wine itself.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "orbnet.h"

namespace {

constexpr int kThreads = 32;
constexpr unsigned kSendBytes = 4u << 20;
constexpr int kLimitSeconds = 3;

struct Counts {
    std::atomic<int> failed{0};     // -1: what a reset must give
    std::atomic<int> timed_out{0};  // -2: the limit was waited out
    std::atomic<int> other{0};      // anything else (all sent, set-up failures)
    std::atomic<int> slow{0};       // took a second or more
    std::atomic<long long> slowest_ms{0};
};

// A listener on loopback with a small receive buffer, so the sender's data
// soon backs up; its port in *port.
SOCKET small_listener(unsigned short* port) {
    SOCKET l = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (l == INVALID_SOCKET) return l;
    int small = 4096;
    ::setsockopt(l, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&small), sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    int len = sizeof a;
    if (::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(l, 1) != 0 ||
        ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::closesocket(l);
        return INVALID_SOCKET;
    }
    *port = ::ntohs(a.sin_port);
    return l;
}

void one_scenario(int thread, int round, const char* data, Counts& counts) {
    unsigned short port = 0;
    const SOCKET listener = small_listener(&port);
    if (listener == INVALID_SOCKET) {
        ++counts.other;
        return;
    }
    OrbNetAddr peer;
    FillAddr(&peer, "127.0.0.1", port);
    const OrbNetHandle c = OrbNetConnect(peer, 5);
    const SOCKET accepted = ::accept(listener, nullptr, nullptr);
    ::closesocket(listener);
    if (c == ORBNET_FAILED || c == ORBNET_TIMED_OUT || accepted == INVALID_SOCKET) {
        if (accepted != INVALID_SOCKET) ::closesocket(accepted);
        if (c != ORBNET_FAILED && c != ORBNET_TIMED_OUT) OrbNetCloseConnection(c);
        ++counts.other;
        return;
    }
    // The reset comes a few milliseconds into the send, at varying points.
    const int delay_ms = (thread * 7 + round * 13) % 20;
    std::thread resetter([accepted, delay_ms] {
        char sink[1024];
        ::recv(accepted, sink, sizeof sink, 0);
        ::Sleep(static_cast<DWORD>(delay_ms));
        linger l{};
        l.l_onoff = 1;
        l.l_linger = 0;
        ::setsockopt(accepted, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
        ::closesocket(accepted);
    });
    const auto start = std::chrono::steady_clock::now();
    const int r = OrbNetSendBuffer(c, data, kSendBytes, kLimitSeconds);
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    resetter.join();
    OrbNetCloseConnection(c);
    if (r == -1) {
        ++counts.failed;
    } else if (r == -2) {
        ++counts.timed_out;
    } else {
        ++counts.other;
    }
    if (ms >= 1000) ++counts.slow;
    long long seen = counts.slowest_ms.load();
    while (ms > seen && !counts.slowest_ms.compare_exchange_weak(seen, ms)) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 150;
    WSADATA wsa;
    if (::WSAStartup(MAKEWORD(2, 2), &wsa) != 0 || OrbNetInit() != 1) {
        std::fprintf(stderr, "send_reset_soak: the socket layer does not start\n");
        return 2;
    }
    std::vector<char> data(kSendBytes, 'x');
    Counts counts;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, rounds, &data, &counts] {
            for (int i = 0; i < rounds; ++i) one_scenario(t, i, data.data(), counts);
        });
    }
    for (std::thread& th : threads) th.join();
    OrbNetDone();
    ::WSACleanup();
    std::printf("send_reset_soak: %d scenarios from %d threads: -1 %d, -2 %d, other %d; %d took 1 s or more, "
                "the slowest %lld ms\n",
                kThreads * rounds, kThreads, counts.failed.load(), counts.timed_out.load(), counts.other.load(),
                counts.slow.load(), counts.slowest_ms.load());
    return counts.timed_out.load() == 0 && counts.slow.load() == 0 ? 0 : 1;
}
