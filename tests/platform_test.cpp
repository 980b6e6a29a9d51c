// The platform layer's promises where Windows Sockets and POSIX differ by
// nature: both implementations are held to the same results here.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "platform/file.h"
#include "support/support.h"

namespace platform = orbtest::platform;
namespace fs = std::filesystem;
using platform::Outcome;
using platform::Ready;

namespace {

using orbtest::Clock;
using orbtest::seconds_since;

OrbNetSockAddr loopback(int port) { return orbtest::sockaddr_of("127.0.0.1", port); }

// A socket of the test's own, closed at the end of the scope.
struct OwnSocket {
    platform::Socket sock;
    explicit OwnSocket(platform::Socket s) : sock(s) {}
    ~OwnSocket() {
        if (sock != platform::kNoSocket) platform::close_socket(sock);
    }
    OwnSocket(const OwnSocket&) = delete;
    OwnSocket& operator=(const OwnSocket&) = delete;
};

// ---- Connecting and accepting ---------------------------------------------

TEST(PlatformConnect, RefusedAttemptEndsTheWaitAndReadsAsFailed) {
    const int port = orbtest::closed_port();
    ASSERT_NE(port, 0);
    OwnSocket s(platform::open_stream());
    ASSERT_NE(s.sock, platform::kNoSocket);
    platform::set_nonblocking(s.sock, true);
    const Outcome started = platform::connect_start(s.sock, loopback(port));
    if (started == Outcome::failed) return;  // refused at once: nothing to wait for
    ASSERT_EQ(started, Outcome::in_progress);
    // The refusal ends the wait (Windows reports it in the exception set),
    // long before this limit would: at once on Linux and under wine, after
    // its retries on real Windows (docs/platform.md, "refused connect").
    EXPECT_EQ(platform::wait_writable(s.sock, 30000), Ready::yes);
    EXPECT_FALSE(platform::connect_succeeded(s.sock));
}

TEST(PlatformAccept, ListenerNeverBlocksAcceptedSocketsDo) {
    orbtest::RawListener listener;
    ASSERT_NE(listener.sock, platform::kNoSocket);
    OrbNetSockAddr peer{};
    Outcome how = Outcome::ok;
    EXPECT_EQ(platform::accept_pending(listener.sock, &peer, &how), platform::kNoSocket);
    EXPECT_EQ(how, Outcome::would_block) << "nothing pending";

    orbtest::RawPeer client = orbtest::raw_connect(listener.port);
    orbtest::RawPeer server = listener.accept(5);
    ASSERT_NE(client.sock, platform::kNoSocket);
    ASSERT_NE(server.sock, platform::kNoSocket);
    // In blocking mode a receive waits out its limit; a socket left
    // non-blocking (as Windows leaves it after accept) would answer at once.
    // The limit is the option's alone (0 to recv_some: no wait before the
    // call), so the receive call itself has to block.
    platform::set_recv_timeout(server.sock, 1);
    char byte;
    platform::TransferLimit socket_alone{0, true};
    const auto start = Clock::now();
    EXPECT_EQ(platform::recv_some(server.sock, &byte, 1, socket_alone, &how), -1);
    EXPECT_EQ(how, Outcome::timed_out);
    EXPECT_GE(seconds_since(start), 0.5);
}

// ---- Options and transfer ---------------------------------------------------

TEST(PlatformOptions, SendBufferReadsBackAsSet) {
    for (int bytes : {32768, 65536}) {
        OwnSocket s(platform::open_stream());
        ASSERT_NE(s.sock, platform::kNoSocket);
        platform::set_send_buffer(s.sock, bytes);
        EXPECT_EQ(platform::send_buffer_size(s.sock), static_cast<std::uint32_t>(bytes));
    }
}

// A receive of 0 bytes answers 0, never a time-out: Windows Sockets would
// wait for data and time out, Linux waits out the limit and answers 0.
TEST(PlatformTransfer, ZeroByteReceiveIsZeroNotATimeOut) {
    orbtest::RawListener listener;
    orbtest::RawPeer client = orbtest::raw_connect(listener.port);
    orbtest::RawPeer server = listener.accept(5);
    ASSERT_NE(server.sock, platform::kNoSocket);
    platform::TransferLimit limit{1};
    char byte;
    Outcome how = Outcome::failed;
    EXPECT_EQ(platform::recv_some(server.sock, &byte, 0, limit, &how), 0);
    EXPECT_EQ(how, Outcome::ok);
}

TEST(PlatformTransfer, TimeLimitIsTheWrappedMillisecondProduct) {
    orbtest::RawListener listener;
    orbtest::RawPeer client = orbtest::raw_connect(listener.port);
    orbtest::RawPeer server = listener.accept(5);
    ASSERT_NE(server.sock, platform::kNoSocket);
    // 4294968 s is 4294968000 ms, which wraps in 32 bits to 704 ms.
    platform::TransferLimit limit{4294968};
    char byte;
    Outcome how = Outcome::ok;
    const auto start = Clock::now();
    EXPECT_EQ(platform::recv_some(server.sock, &byte, 1, limit, &how), -1);
    EXPECT_EQ(how, Outcome::timed_out);
    EXPECT_LT(seconds_since(start), 60.0);
}

TEST(PlatformWait, ZeroPollsOnceNegativeFails) {
    orbtest::RawListener listener;
    ASSERT_NE(listener.sock, platform::kNoSocket);
    EXPECT_EQ(platform::wait_readable(listener.sock, 0), Ready::timed_out);
    EXPECT_EQ(platform::wait_readable(listener.sock, -1), Ready::failed);
    EXPECT_EQ(platform::wait_writable(listener.sock, -1), Ready::failed);
}

TEST(PlatformDatagram, LongerThanTheBufferFailsOthersArriveWhole) {
    OwnSocket receiver(platform::open_datagram());
    OwnSocket sender(platform::open_datagram());
    ASSERT_NE(receiver.sock, platform::kNoSocket);
    ASSERT_NE(sender.sock, platform::kNoSocket);
    ASSERT_TRUE(platform::bind_to(receiver.sock, loopback(0)));
    const OrbNetSockAddr to = loopback(orbtest::local_port(receiver.sock));

    struct Case {
        std::size_t sent, room;
        long result;
    };
    for (const Case& c : {Case{10, 4, -1}, Case{10, 10, 10}, Case{0, 4, 0}, Case{0, 0, 0}, Case{1, 0, -1}}) {
        SCOPED_TRACE(std::to_string(c.sent) + " bytes into room for " + std::to_string(c.room));
        ASSERT_EQ(platform::send_to(sender.sock, "0123456789", c.sent, to), static_cast<long>(c.sent));
        ASSERT_EQ(platform::wait_readable(receiver.sock, 5000), Ready::yes);
        char buffer[16];
        OrbNetSockAddr from{};
        EXPECT_EQ(platform::receive_from(receiver.sock, buffer, c.room, &from), c.result);
        if (c.result > 0) {
            EXPECT_EQ(std::memcmp(buffer, "0123456789", c.sent), 0);
        }
    }
}

// ---- Files --------------------------------------------------------------------

// A fresh directory of the test's own under the system's temporary
// directory. The same test runs at once in other builds on the machine: a
// name of the test's alone was shared, and one run removed or counted the
// other's files. The name is drawn at random and the directory created
// exclusively, so no two runs ever share one.
struct TempDir {
    fs::path path;
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::random_device seed;
        std::mt19937_64 rng((std::uint64_t{seed()} << 32) ^ seed() ^
                            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::error_code ec;
        for (int attempt = 0; attempt < 20 && path.empty(); ++attempt) {
            const fs::path candidate =
                fs::temp_directory_path() / (std::string("orbnet-") + info->name() + "-" + std::to_string(rng()));
            if (fs::create_directory(candidate, ec)) path = candidate;
        }
        if (path.empty()) ADD_FAILURE() << "could not make a directory of the test's own";
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string file(const char* name) const { return (path / name).string(); }
    int entries() const {
        int n = 0;
        for (const auto& e : fs::directory_iterator(path)) n += e.exists() ? 1 : 0;
        return n;
    }
};

bool save(const std::string& target, const std::string& content) {
    platform::FileSave job;
    const bool ok = platform::file_save_begin(target.c_str(), &job) &&
                    platform::file_write(job.file, content.data(), static_cast<std::uint32_t>(content.size())) &&
                    platform::file_save_commit(&job);
    platform::file_save_abandon(&job);
    return ok;
}

std::string load(const std::string& path) {
    platform::File f = platform::file_open_read(path.c_str());
    if (f == platform::kNoFile) return "<none>";
    std::uint64_t size = 0;
    std::string content;
    std::uint32_t done = 0;
    if (platform::file_size(f, &size)) {
        content.resize(static_cast<std::size_t>(size));
        if (!platform::file_read(f, &content[0], static_cast<std::uint32_t>(size), &done)) content = "<error>";
    }
    platform::file_close(f);
    return content.substr(0, done);
}

TEST(PlatformFile, NewFileBesideTheTargetReplacesIt) {
    TempDir dir;
    const std::string target = dir.file("block");
    EXPECT_EQ(load(target), "<none>");
    ASSERT_TRUE(save(target, "first"));
    ASSERT_TRUE(save(target, "the second, longer"));
    EXPECT_EQ(load(target), "the second, longer");
    EXPECT_EQ(dir.entries(), 1) << "no temporary file is left behind";
    ASSERT_TRUE(save(target, ""));
    EXPECT_EQ(load(target), "");
}

TEST(PlatformFile, NewFilesNeverShareAName) {
    TempDir dir;
    const std::string target = dir.file("block");
    platform::FileSave a, b;
    ASSERT_TRUE(platform::file_save_begin(target.c_str(), &a));
    ASSERT_TRUE(platform::file_save_begin(target.c_str(), &b));
    EXPECT_FALSE(a.direct);
    EXPECT_STRNE(a.made_path, b.made_path);
    EXPECT_EQ(fs::path(a.made_path).parent_path(), fs::path(target).parent_path())
        << a.made_path << " lies beside " << target;
    EXPECT_EQ(dir.entries(), 2);
    platform::file_save_abandon(&a);
    platform::file_save_abandon(&b);
    EXPECT_EQ(dir.entries(), 0) << "an abandoned save leaves nothing";
}

TEST(PlatformFile, ReadersShareTheFileTheNewFileIsNotShared) {
    TempDir dir;
    const std::string target = dir.file("block");
    ASSERT_TRUE(save(target, "content"));
    platform::File r1 = platform::file_open_read(target.c_str());
    platform::File r2 = platform::file_open_read(target.c_str());
    EXPECT_NE(r1, platform::kNoFile);
    EXPECT_NE(r2, platform::kNoFile) << "a second reader while the first one reads";
    platform::file_close(r1);
    platform::file_close(r2);

#ifdef _WIN32
    platform::FileSave job;
    ASSERT_TRUE(platform::file_save_begin(target.c_str(), &job));
    platform::File r = platform::file_open_read(job.made_path);
    EXPECT_EQ(r, platform::kNoFile) << "nobody reads a file while it is written";
    if (r != platform::kNoFile) platform::file_close(r);
    platform::file_save_abandon(&job);
#else
    GTEST_SKIP() << "POSIX files have no share modes; only the readers' part applies here";
#endif
}

}  // namespace
