// The text of the name calls lives in storage of the calling thread, the
// library's own: it stays as it was until that thread's next name call,
// whatever other threads, or the host's own socket calls, do meanwhile.
// The resolver's answers are scripted through the table of system calls,
// so the test asks no name server.
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "platform/win/calls.h"
#else
#include "platform/posix/calls.h"
#endif
#include "support/leak_check.h"
#include "support/support.h"

namespace {

namespace platform = orbnet::platform;

// 127.0.0.n has the name "host-n.test" for even n and none for odd n.
std::string name_of(unsigned n) { return "host-" + std::to_string(n) + ".test"; }
std::string expected_text(unsigned n) { return n % 2 == 0 ? name_of(n) : "127.0.0." + std::to_string(n); }

uint32_t loopback(unsigned n) {
    const unsigned char bytes[4] = {127, 0, 0, static_cast<unsigned char>(n)};
    uint32_t a;
    std::memcpy(&a, bytes, 4);
    return a;
}

unsigned last_byte(const void* address) { return static_cast<const unsigned char*>(address)[3]; }

#ifdef _WIN32
// The socket layer's answer lives in storage of the calling thread until
// its next call; so does this one.
thread_local hostent t_host;
thread_local char t_name[64];

hostent* scripted_by_addr(const char* address, int, int) {
    const unsigned n = last_byte(address);
    if (n % 2 != 0) return nullptr;
    std::snprintf(t_name, sizeof t_name, "%s", name_of(n).c_str());
    t_host = hostent{};
    t_host.h_name = t_name;
    t_host.h_addrtype = AF_INET;
    t_host.h_length = 4;
    return &t_host;
}

struct ScriptedResolver {
    decltype(platform::sys.gethostbyaddr) saved = platform::sys.gethostbyaddr;
    ScriptedResolver() { platform::sys.gethostbyaddr = scripted_by_addr; }
    ~ScriptedResolver() { platform::sys.gethostbyaddr = saved; }
};
#else
int scripted_by_addr(const void* address, socklen_t, int, hostent* host, char* buffer, size_t size,
                     hostent** result, int* h_err) {
    const unsigned n = last_byte(address);
    *result = nullptr;
    if (n % 2 != 0) {
        *h_err = HOST_NOT_FOUND;
        return 0;
    }
    std::snprintf(buffer, size, "%s", name_of(n).c_str());
    *host = hostent{};
    host->h_name = buffer;
    host->h_addrtype = AF_INET;
    host->h_length = 4;
    *result = host;
    return 0;
}

struct ScriptedResolver {
    decltype(platform::sys.gethostbyaddr_r) saved = platform::sys.gethostbyaddr_r;
    ScriptedResolver() { platform::sys.gethostbyaddr_r = scripted_by_addr; }
    ~ScriptedResolver() { platform::sys.gethostbyaddr_r = saved; }
};
#endif

// The socket layer started for the test's lookups.
struct Started {
    Started() { EXPECT_EQ(OrbNetInit(), 1); }
    ~Started() { OrbNetDone(); }
};

// Threads that meet between their calls, so each thread's text is read
// after every other thread has made its own call since.
class Meeting {
public:
    explicit Meeting(int threads) : threads_(threads) {}
    void meet() {
        std::unique_lock<std::mutex> lock(m_);
        const int round = round_;
        if (++here_ == threads_) {
            here_ = 0;
            ++round_;
            all_.notify_all();
        } else {
            all_.wait(lock, [&] { return round_ != round; });
        }
    }

private:
    std::mutex m_;
    std::condition_variable all_;
    const int threads_;
    int here_ = 0;
    int round_ = 0;
};

TEST(NameText, EachThreadKeepsItsOwnUntilItsNextCall) {
    Started layer;
    ScriptedResolver resolver;
    constexpr int kThreads = 24;
    constexpr int kRounds = 50;
    Meeting meeting(kThreads);
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &meeting, &wrong] {
            for (int round = 0; round < kRounds; ++round) {
                const unsigned n = 1 + static_cast<unsigned>(t + round) % 250;
                const char* text = OrbNetIP2Name(loopback(n));
                meeting.meet();  // every thread has made its call
                if (!text || expected_text(n) != text) ++wrong[t];
                meeting.meet();  // every thread has looked
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

#ifdef _WIN32
// The socket layer keeps one text per thread for inet_ntoa and one answer
// for the lookups; the host's own calls overwrite those, not the library's.
TEST(NameText, HostsOwnSocketCallsLeaveItAsItWas) {
    Started layer;
    ScriptedResolver resolver;
    const char* name = OrbNetIP2Name(loopback(8));
    ASSERT_NE(name, nullptr);
    in_addr other;
    other.s_addr = loopback(77);
    const char* host_text = ::inet_ntoa(other);
    ASSERT_NE(host_text, nullptr);
    EXPECT_STREQ(host_text, "127.0.0.77");
    ::gethostbyname("localhost");
    ::gethostbyaddr(reinterpret_cast<const char*>(&other.s_addr), 4, AF_INET);
    EXPECT_STREQ(name, "host-8.test");

    const char* dotted = OrbNetIP2Name(loopback(9));
    ASSERT_NE(dotted, nullptr);
    other.s_addr = loopback(99);
    EXPECT_STREQ(::inet_ntoa(other), "127.0.0.99");
    EXPECT_STREQ(dotted, "127.0.0.9");
}

// The same with the socket layer's own answer (nothing scripted): the
// host's next lookup on this thread reuses the storage of that answer
// (wine does; shown, else the case did not arise and the test says so),
// and leaves the library's copy as it was.
TEST(NameText, HostsOwnLookupOnTheSameThreadLeavesItAsItWas) {
    Started layer;
    const char* text = OrbNetIP2Name(loopback(1));
    ASSERT_NE(text, nullptr);
    const std::string handed_out = text;

    const uint32_t one = loopback(1);
    const hostent* host = ::gethostbyaddr(reinterpret_cast<const char*>(&one), 4, AF_INET);
    ASSERT_NE(host, nullptr);
    const char* host_name = host->h_name;
    const std::string host_answer = host_name;
    EXPECT_EQ(host_answer, handed_out) << "the same question, the same answer";
    ::gethostbyname("127.0.0.2");
    EXPECT_STREQ(text, handed_out.c_str());
    if (std::strcmp(host_name, "127.0.0.2") != 0) {
        GTEST_SKIP() << "this socket layer gave the second lookup storage of its own, so the host's lookup "
                        "overwrote nothing: the library's copy was checked, the reuse it guards against did not "
                        "arise";
    }
}
#endif

}  // namespace
