// Saves and loads with any one system call failing or interrupted: every
// call N in turn, until the operation completes without reaching N. And
// what a save asks of the system, seen through the table of calls: the
// order of its calls, and a target held open that refuses the move; what a
// load lets others do while it reads.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <thread>

#ifdef _WIN32
#include "platform/file.h"
#include "platform/win/file_calls.h"
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/file_calls.h"
#endif

#include "propblock/blocks.h"
#include "support/seam.h"

using namespace orbnet;
using namespace blocktest;
namespace seam = orbtest::seam;
using platform::files;
using Clock = std::chrono::steady_clock;

namespace {

// One call of a save that the table saw: writing the new file, flushing
// it, or putting it in the target's place ("replace"); on POSIX also the
// opens ("open", "open directory") and closes. With the file or the path
// it was given (the target, for a replace) and, for a replace, whether it
// succeeded, the system's error and when it was made.
struct Seen {
    std::string what;
    std::intptr_t file;
    std::string target;
    bool ok;
    long error;
    Clock::time_point at{};     // the call's end
    Clock::time_point began{};  // the call's start (moves alone)
};

// While a Watch lives, the save's writes, flushes and replacing moves go
// through it into its log. It refuses the first `refusals` moves (-1:
// every one) with `refusal`, as a target held open refuses them; on
// Windows, on_wait runs once at the first wait between two tries. on_read
// runs once at a load's first read, while the load holds its file. On
// POSIX, directory_refusal (an errno) refuses every open of a directory,
// or with sync_refused only the fsync of an opened one, as a file system
// that cannot sync its directories refuses it.
struct Watch {
    int refusals = 0;
    long refusal = 0;
    int directory_refusal = 0;
    bool sync_refused = false;
    std::function<void()> on_wait;
    std::function<void()> on_read;
    std::vector<Seen> log;

    Watch();
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    // The replaces in the log, in order.
    std::vector<Seen> replaces() const {
        std::vector<Seen> out;
        for (const Seen& s : log)
            if (s.what == "replace") out.push_back(s);
        return out;
    }
};

Watch* g_watch = nullptr;
platform::FileCalls g_before;

void seen(const char* what, std::intptr_t file) { g_watch->log.push_back(Seen{what, file, "", true, 0}); }

// Runs a Watch's one-time step, if it has one.
void once(std::function<void()>& step) {
    if (!step) return;
    const std::function<void()> now = std::move(step);
    step = nullptr;
    now();
}

// Whether this move is refused; counts it off.
bool refuse_move() {
    if (g_watch->refusals == 0) return false;
    if (g_watch->refusals > 0) --g_watch->refusals;
    return true;
}

#ifdef _WIN32
BOOL seen_write(HANDLE h, const void* data, DWORD size, DWORD* done, OVERLAPPED* o) {
    seen("write", reinterpret_cast<std::intptr_t>(h));
    return g_before.WriteFile(h, data, size, done, o);
}
BOOL seen_flush(HANDLE h) {
    seen("flush", reinterpret_cast<std::intptr_t>(h));
    return g_before.FlushFileBuffers(h);
}
BOOL seen_move(const char* from, const char* to, DWORD flags) {
    const Clock::time_point began = Clock::now();
    BOOL ok = FALSE;
    if (refuse_move()) {
        ::SetLastError(static_cast<DWORD>(g_watch->refusal));
    } else {
        ok = g_before.MoveFileExA(from, to, flags);
    }
    const long error = ok ? 0 : static_cast<long>(::GetLastError());
    g_watch->log.push_back(Seen{"replace", -1, to, ok != FALSE, error, Clock::now(), began});
    ::SetLastError(static_cast<DWORD>(error));
    return ok;
}
DWORD seen_sleep(DWORD ms, BOOL alertable) {
    once(g_watch->on_wait);
    return g_before.SleepEx(ms, alertable);
}
BOOL seen_read(HANDLE h, void* buffer, DWORD size, DWORD* done, OVERLAPPED* o) {
    once(g_watch->on_read);
    return g_before.ReadFile(h, buffer, size, done, o);
}

// A replacing move refused as a target held by a reader without delete
// sharing refuses it.
constexpr long kHeld = ERROR_SHARING_VIOLATION;

void watch_calls() {
    files.WriteFile = seen_write;
    files.FlushFileBuffers = seen_flush;
    files.MoveFileExA = seen_move;
    files.SleepEx = seen_sleep;
    files.ReadFile = seen_read;
}

// Another program's open of the file for writing, sharing everything, and
// its deletion: whether each was let in.
bool writer_let_in(const std::string& file) {
    HANDLE h = ::CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(h);
    return true;
}
bool deletion_let_in(const std::string& file) { return ::DeleteFileA(file.c_str()) != FALSE; }
#else
int g_directory = -1;  // the descriptor of the directory a save opened

int seen_open(const char* path, int flags, mode_t mode) {
    const bool directory = (flags & O_DIRECTORY) != 0;
    int f = -1;
    if (directory && g_watch->directory_refusal && !g_watch->sync_refused) {
        errno = g_watch->directory_refusal;
    } else {
        f = g_before.open(path, flags, mode);
    }
    const int error = errno;
    g_watch->log.push_back(Seen{directory ? "open directory" : "open", f, path, f >= 0, f >= 0 ? 0 : error});
    if (directory) g_directory = f;
    errno = error;
    return f;
}
int seen_close(int f) {
    seen("close", f);
    if (f == g_directory) g_directory = -1;
    return g_before.close(f);
}
ssize_t seen_write(int f, const void* data, size_t size) {
    seen("write", f);
    return g_before.write(f, data, size);
}
int seen_fsync(int f) {
    seen("flush", f);
    if (f >= 0 && f == g_directory && g_watch->sync_refused) {
        errno = g_watch->directory_refusal;
        return -1;
    }
    return g_before.fsync(f);
}
int seen_rename(const char* from, const char* to) {
    int r = -1;
    if (refuse_move()) {
        errno = static_cast<int>(g_watch->refusal);
    } else {
        r = g_before.rename(from, to);
    }
    const int error = r == 0 ? 0 : errno;
    g_watch->log.push_back(Seen{"replace", -1, to, r == 0, error, Clock::now()});
    errno = error;
    return r;
}
ssize_t seen_read(int f, void* buffer, size_t size) {
    once(g_watch->on_read);
    return g_before.read(f, buffer, size);
}

// A rename refused, as a busy target refuses it.
constexpr long kHeld = EBUSY;

void watch_calls() {
    files.open = seen_open;
    files.close = seen_close;
    files.write = seen_write;
    files.fsync = seen_fsync;
    files.rename = seen_rename;
    files.read = seen_read;
}

bool writer_let_in(const std::string& file) {
    const int f = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (f < 0) return false;
    ::close(f);
    return true;
}
bool deletion_let_in(const std::string& file) { return ::unlink(file.c_str()) == 0; }
#endif

// The table as it was (the seam's hooks under the watch) comes back whole.
Watch::Watch() {
    g_before = files;
    g_watch = this;
    watch_calls();
}
Watch::~Watch() {
    files = g_before;
    g_watch = nullptr;
}

class FileFaults : public FileTest {};

// Far more calls than any save or load makes; the sweeps end long before.
constexpr int kMaxCalls = 200;

struct Start {
    const char* what;
    bool old_file;  // the target holds an old block
    bool via_link;  // the path is a symbolic link to the target
};

std::vector<Start> starts() {
    std::vector<Start> s = {{"over an old file", true, false}, {"a new file", false, false}};
#ifndef _WIN32
    s.push_back({"through a link", true, true});
#endif
    return s;
}

TEST_F(FileFaults, SaveWithAnyCallFailingOrInterrupted) {
    const Bytes old = words({9, 9, 28, 1, 0, 4, 0});
    PropBlock* block = block_of_size(2 * 32768 + 16);  // three writes
    const Bytes bytes = bytes_of(block);
    const std::string target = path("block");
    for (const Start& start : starts()) {
        for (seam::Fault fault : {seam::Fault::fail, seam::Fault::interrupt}) {
            const bool failing = fault == seam::Fault::fail;
            bool completed = false;
            for (int n = 1; n <= kMaxCalls && !completed; ++n) {
                SCOPED_TRACE(std::string(start.what) + (failing ? ", failing call " : ", interrupted call ") +
                             std::to_string(n));
                std::filesystem::remove_all(dir_);
                std::filesystem::create_directory(dir_);
                if (start.old_file) write_file(target, old);
                std::string saved = target;
#ifndef _WIN32
                if (start.via_link) {
                    saved = path("link");
                    std::filesystem::create_symlink("block", saved);
                }
#endif
                const std::vector<std::string> names_before = names();
                const int files_before = open_file_count();

                seam::arm(n, fault);
                const int result = PropBlockSave(saved.c_str(), block, 0);
                const int calls = seam::disarm();
                completed = calls < n;
                const std::string call = completed ? "none" : seam::faulted_call();

                EXPECT_EQ(open_file_count(), files_before) << call;
                std::vector<std::string> want = {"block"};
                if (start.via_link) want.push_back("link");  // sorted after "block"
                if (!failing || completed || seam::faulted_call_may_be_ignored()) {
                    EXPECT_NE(result, 0) << call << ": nothing to stop the save";
                }
                if (result != 0) {
                    EXPECT_EQ(read_file(target), bytes) << call;
                    EXPECT_EQ(names(), want) << call;
                } else {
                    EXPECT_EQ(names(), names_before) << call << ": nothing left beside the target";
                    if (start.old_file) {
                        EXPECT_EQ(read_file(target), old) << call << ": the old file whole";
                    }
                }
            }
            EXPECT_TRUE(completed) << start.what << ": the sweep reached its end";
        }
    }
    release(block);
}

// The new file is flushed before it takes the target's place, and on
// POSIX the directory of the file the path leads to is synced after, so
// that the move itself survives a power cut (on Windows the move is made
// to write through instead).
TEST_F(FileFaults, SaveFlushesTheNewFileBeforeTheMoveAndItsDirectoryAfter) {
    for (const Start& start : starts()) {
        SCOPED_TRACE(start.what);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directory(dir_);
        std::string target = path("block");
        std::string saved = target;
#ifndef _WIN32
        if (start.via_link) {
            // Into another directory, which is the one synced.
            std::filesystem::create_directory(path("sub"));
            target = path("sub/block");
            saved = path("link");
            std::filesystem::create_symlink("sub/block", saved);
        }
#endif
        if (start.old_file) write_file(target, words({9, 9, 28, 1, 0, 4, 0}));
        PropBlock* block = block_of_size(2 * 32768 + 16);  // three writes
        const Bytes bytes = bytes_of(block);
        std::vector<Seen> log;
        int result = 0;
        {
            Watch watch;
            result = PropBlockSave(saved.c_str(), block, 1);
            log = watch.log;
        }
        ASSERT_NE(result, 0);
        EXPECT_EQ(read_file(target), bytes);
        std::vector<std::string> order;
        for (const Seen& s : log) order.push_back(s.what);
#ifdef _WIN32
        ASSERT_EQ(order, (std::vector<std::string>{"write", "write", "write", "flush", "replace"}));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(log[i].file, log[3].file) << "the file flushed is the file written";
        EXPECT_EQ(log[4].target, target);
#else
        ASSERT_EQ(order, (std::vector<std::string>{"open", "write", "write", "write", "flush", "close", "replace",
                                                   "open directory", "flush", "close"}));
        for (int i = 1; i <= 5; ++i) EXPECT_EQ(log[i].file, log[0].file) << "the file opened is written and flushed";
        EXPECT_EQ(log[6].target, target);
        const std::string directory = target.substr(0, target.rfind('/') + 1);
        EXPECT_EQ(log[7].target, directory) << "the directory of the file the path leads to";
        EXPECT_EQ(log[8].file, log[7].file) << "the directory opened is flushed";
        EXPECT_EQ(log[9].file, log[7].file) << "and closed";
#endif
    }
}

#ifndef _WIN32
// The move has happened and cannot be taken back: a directory that cannot
// be opened (no read permission) or synced (a file system that refuses it)
// leaves the save done, the new block in place and nothing else.
TEST_F(FileFaults, DirectoryRefusingItsSyncLeavesTheSaveDone) {
    struct Case {
        const char* what;
        int refusal;
        bool sync_refused;
        std::vector<std::string> tail;  // the calls after the replace
    };
    const Case cases[] = {
        {"the directory's open refused", EACCES, false, {"open directory"}},
        {"the directory's sync refused", EINVAL, true, {"open directory", "flush", "close"}},
        {"the directory's sync failing", EIO, true, {"open directory", "flush", "close"}},
    };
    const std::string target = path("block");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(target, words({9, 9, 28, 1, 0, 4, 0}));
        PropBlock* block = int_block(1, {2});
        const Bytes bytes = bytes_of(block);
        const int files_before = open_file_count();
        int result = 0;
        std::vector<std::string> tail;
        {
            Watch watch;
            watch.directory_refusal = c.refusal;
            watch.sync_refused = c.sync_refused;
            result = PropBlockSave(target.c_str(), block, 1);
            bool after = false;
            for (const Seen& s : watch.log) {
                if (after) tail.push_back(s.what);
                after = after || s.what == "replace";
            }
        }
        EXPECT_NE(result, 0);
        EXPECT_EQ(tail, c.tail);
        EXPECT_EQ(read_file(target), bytes);
        EXPECT_EQ(names(), std::vector<std::string>{"block"});
        EXPECT_EQ(open_file_count(), files_before) << "the directory's descriptor closed";
    }
}
#endif

TEST_F(FileFaults, SaveOverAHeldTargetWithAnyCallFailing) {
    // The target stays held: every move over it is refused. Whatever else
    // fails besides, the save says 0 and a whole copy survives: the old
    // content in the target, or the new content whole in a file beside it.
    const Bytes old = words({9, 9, 28, 1, 0, 4, 0});
    PropBlock* block = block_of_size(100036);  // four writes, the last a short one
    const Bytes bytes = bytes_of(block);
    const std::string target = path("block");
    for (seam::Fault fault : {seam::Fault::fail, seam::Fault::interrupt}) {
        bool completed = false;
        for (int n = 1; n <= kMaxCalls && !completed; ++n) {
            SCOPED_TRACE(std::string(fault == seam::Fault::fail ? "failing call " : "interrupted call ") +
                         std::to_string(n));
            std::filesystem::remove_all(dir_);
            std::filesystem::create_directory(dir_);
            write_file(target, old);
            const int files_before = open_file_count();
            int result = 0;
            int calls = 0;
            {
                Watch watch;
                watch.refusals = -1;
                watch.refusal = kHeld;
                seam::arm(n, fault);
                result = PropBlockSave(target.c_str(), block, 0);
                calls = seam::disarm();
            }
            completed = calls < n;
            const std::string call = completed ? "none" : seam::faulted_call();

            EXPECT_EQ(result, 0) << call << ": the held target was never replaced";
            EXPECT_EQ(open_file_count(), files_before) << call;
            const bool old_whole = read_file(target) == old;
            bool new_beside = false;
            for (const std::string& name : names()) {
                if (name == "block") continue;
                const bool whole = read_file(path(name.c_str())) == bytes;
                new_beside = new_beside || whole;
                EXPECT_TRUE(whole) << call << ": " << name << " beside the target is the new content whole";
                EXPECT_TRUE(!old_whole || seam::faulted_call_may_be_ignored())
                    << call << ": " << name << " left beside an untouched target";
            }
            EXPECT_TRUE(old_whole || new_beside) << call << ": a whole copy survives";
        }
        EXPECT_TRUE(completed) << "the sweep reached its end";
    }
    release(block);
}

#ifdef _WIN32
TEST_F(FileFaults, WindowsMoveRefusedForAMomentIsTriedAgain) {
    struct Case {
        int refusals;
        long refusal;
        bool saved;
        std::size_t moves;  // tries made in all
    };
    const Case cases[] = {
        {1, ERROR_SHARING_VIOLATION, true, 2},
        {4, ERROR_SHARING_VIOLATION, true, 5},
        {2, ERROR_ACCESS_DENIED, true, 3},
        {5, ERROR_SHARING_VIOLATION, false, 5},  // still held at the last try
        {1, ERROR_WRITE_PROTECT, false, 1},      // not a hold: not tried again
    };
    const Bytes old = words({9, 9, 28, 1, 0, 4, 0});
    const std::string target = path("block");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.refusals) + " refusals with " + std::to_string(c.refusal));
        write_file(target, old);
        PropBlock* block = int_block(1, {2});
        const Bytes bytes = bytes_of(block);
        int result = 0;
        std::size_t moves = 0;
        {
            Watch watch;
            watch.refusals = c.refusals;
            watch.refusal = c.refusal;
            result = PropBlockSave(target.c_str(), block, 1);
            moves = watch.replaces().size();
        }
        EXPECT_EQ(result != 0, c.saved);
        EXPECT_EQ(moves, c.moves);
        EXPECT_EQ(read_file(target), c.saved ? bytes : old);
        EXPECT_EQ(names(), std::vector<std::string>{"block"}) << "nothing left beside it";
    }
}

TEST_F(FileFaults, WindowsSaveWaitsForAHeldTargetToBeLetGo) {
    // A real holder of the target on another thread: a load (which shares
    // everything) or a reader sharing only reading, which lets go 100 ms
    // after the save begins, or holds the target throughout. The save waits
    // 50 ms between two of its five tries; a wait may end up to a timer
    // tick (16 ms) early.
    constexpr long long kShortestGapMs = 50 - 16;
    constexpr auto kHeldFor = std::chrono::milliseconds(100);
    struct Case {
        const char* what;
        bool shares_delete;
        bool lets_go;
    };
    const Case cases[] = {
        {"a load that lets go", true, true},
        {"a reader sharing only reading that lets go", false, true},
        {"a load held throughout", true, false},
        {"a reader sharing only reading held throughout", false, false},
    };
    const Bytes old = words({9, 9, 28, 1, 0, 4, 0});
    const std::string target = path("block");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(target, old);
        std::promise<bool> opened;
        std::promise<void> saved;
        Clock::time_point let_go_at = Clock::time_point::max();  // once the target is closed
        std::thread holder([&] {
            HANDLE h = c.shares_delete ? reinterpret_cast<HANDLE>(platform::file_open_read(target.c_str()))
                                       : ::CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            const Clock::time_point since = Clock::now();
            opened.set_value(h != INVALID_HANDLE_VALUE);
            if (c.lets_go) {
                std::this_thread::sleep_until(since + kHeldFor);
            } else {
                saved.get_future().wait_for(std::chrono::seconds(30));
            }
            // Closed the way it was opened: the seam counts the platform's handles.
            if (h != INVALID_HANDLE_VALUE && c.shares_delete) {
                platform::file_close(reinterpret_cast<platform::File>(h));
            } else if (h != INVALID_HANDLE_VALUE) {
                ::CloseHandle(h);
            }
            let_go_at = Clock::now();
        });
        const bool held = opened.get_future().get();
        PropBlock* block = int_block(1, {2});
        const Bytes bytes = bytes_of(block);
        int result = 0;
        std::vector<Seen> moves;
        if (held) {
            Watch watch;
            result = PropBlockSave(target.c_str(), block, 1);
            moves = watch.replaces();
        }
        saved.set_value();
        holder.join();
        ASSERT_TRUE(held) << "the holder could not open the target";
        ASSERT_FALSE(moves.empty());
        if (moves.front().ok) {
            // This system replaces a file held open with delete sharing.
            EXPECT_TRUE(c.shares_delete) << "a reader sharing no deleting refuses the move";
            EXPECT_NE(result, 0);
            EXPECT_EQ(read_file(target), bytes);
            continue;
        }
        EXPECT_TRUE(moves.front().error == ERROR_SHARING_VIOLATION || moves.front().error == ERROR_ACCESS_DENIED)
            << moves.front().error;
        for (std::size_t i = 1; i < moves.size(); ++i) {
            const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(moves[i].at - moves[i - 1].at);
            EXPECT_GE(gap.count(), kShortestGapMs) << "try " << i + 1 << " came without the wait before it";
        }
        EXPECT_EQ(names(), std::vector<std::string>{"block"}) << "nothing left beside it";
        if (!c.lets_go) {
            EXPECT_EQ(moves.size(), 5u) << "every try refused";
            EXPECT_EQ(result, 0);
            EXPECT_EQ(read_file(target), old) << "the old content untouched";
        } else if (moves.back().began < let_go_at) {
            // Only a machine too busy to run the holder in the save's 200 ms
            // of tries gets here: its last try began before the target was
            // closed, and the holder may have let go during it. The waits
            // were checked; of the outcome, only that it is the last try's.
            EXPECT_EQ(result != 0, moves.back().ok);
            EXPECT_EQ(read_file(target), moves.back().ok ? bytes : old);
            std::printf("[  SKIP    ] %s: the holder let go in or after the save's last try (a busy machine)\n",
                        c.what);
        } else {
            EXPECT_NE(result, 0) << "saved once let go";
            EXPECT_EQ(read_file(target), bytes);
        }
    }
}
#endif

TEST_F(FileFaults, LoadWithAnyCallFailingOrInterrupted) {
    PropBlock* block = block_of_size(2 * 32768 + 16);
    const Bytes bytes = bytes_of(block);
    const std::string file = path("block");
    ASSERT_NE(PropBlockSave(file.c_str(), block, 1), 0);
    for (seam::Fault fault : {seam::Fault::fail, seam::Fault::interrupt}) {
        bool completed = false;
        for (int n = 1; n <= kMaxCalls && !completed; ++n) {
            SCOPED_TRACE(std::string(fault == seam::Fault::fail ? "failing call " : "interrupted call ") +
                         std::to_string(n));
            const int files_before = open_file_count();
            int marker = 0;
            PropBlock* const sentinel = reinterpret_cast<PropBlock*>(&marker);
            PropBlock* loaded = sentinel;
            seam::arm(n, fault);
            const int result = PropBlockLoad(file.c_str(), &loaded);
            const int calls = seam::disarm();
            completed = calls < n;
            const std::string call = completed ? "none" : seam::faulted_call();
            EXPECT_EQ(open_file_count(), files_before) << call;
            if (fault == seam::Fault::interrupt || completed) {
                ASSERT_NE(result, 0) << call;
            }
            if (result != 0) {
                ASSERT_NE(loaded, sentinel);
                EXPECT_EQ(bytes_of(loaded), bytes) << call;
                release(loaded);
            } else {
                EXPECT_EQ(loaded, sentinel) << call << ": nothing handed out";
            }
        }
        EXPECT_TRUE(completed) << "the sweep reached its end";
    }
    EXPECT_EQ(read_file(file), bytes) << "a load changes nothing";
}

// While a load holds its file (here: at its first read), others may open
// the file for writing and delete it; the load still reads it whole.
TEST_F(FileFaults, LoadLetsWritersAndDeletionIn) {
    PropBlock* block = int_block(1, {7});
    const Bytes bytes = bytes_of(block);
    const std::string file = path("block");
    ASSERT_NE(PropBlockSave(file.c_str(), block, 1), 0);
    bool writer = false;
    bool deletion = false;
    PropBlock* loaded = nullptr;
    int result = 0;
    {
        Watch watch;
        watch.on_read = [&] {
            writer = writer_let_in(file);
            deletion = deletion_let_in(file);
        };
        result = PropBlockLoad(file.c_str(), &loaded);
    }
    EXPECT_TRUE(writer) << "opening the file for writing while a load holds it";
    EXPECT_TRUE(deletion) << "deleting the file while a load holds it";
    ASSERT_NE(result, 0);
    EXPECT_EQ(bytes_of(loaded), bytes);
    release(loaded);
    EXPECT_TRUE(names().empty()) << "the deleted file is gone once the load lets go";
}

}  // namespace
