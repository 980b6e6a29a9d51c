// Saves and loads with any one system call failing or interrupted: every
// call N in turn, until the operation completes without reaching N. And
// what a save asks of the system, seen through the table of calls: the
// order of its calls, and a target held open that refuses the move.
#include <cstdint>
#include <functional>
#include <string>

#ifdef _WIN32
#include "platform/win/calls.h"
#else
#include <cerrno>

#include "platform/posix/calls.h"
#endif

#include "propblock/blocks.h"
#include "support/seam.h"

using namespace orbnet;
using namespace blocktest;
namespace seam = orbtest::seam;
using platform::sys;

namespace {

// One call of a save that the table saw: writing the new file, flushing
// it, or putting it in the target's place ("replace"), with the file or
// the target path it was given and, for a replace, whether it succeeded
// and the system's error.
struct Seen {
    std::string what;
    std::intptr_t file;
    std::string target;
    bool ok;
    long error;
};

// While a Watch lives, the save's writes, flushes and replacing moves go
// through it into its log. It refuses the first `refusals` moves (-1:
// every one) with `refusal`, as a target held open refuses them; on
// Windows, on_wait runs once at the first wait between two tries.
struct Watch {
    int refusals = 0;
    long refusal = 0;
    std::function<void()> on_wait;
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
platform::SystemCalls g_before;

void seen(const char* what, std::intptr_t file) { g_watch->log.push_back(Seen{what, file, "", true, 0}); }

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
    BOOL ok = FALSE;
    if (refuse_move()) {
        ::SetLastError(static_cast<DWORD>(g_watch->refusal));
    } else {
        ok = g_before.MoveFileExA(from, to, flags);
    }
    const long error = ok ? 0 : static_cast<long>(::GetLastError());
    g_watch->log.push_back(Seen{"replace", -1, to, ok != FALSE, error});
    ::SetLastError(static_cast<DWORD>(error));
    return ok;
}
DWORD seen_sleep(DWORD ms, BOOL alertable) {
    if (g_watch->on_wait) {
        const std::function<void()> once = std::move(g_watch->on_wait);
        g_watch->on_wait = nullptr;
        once();
    }
    return g_before.SleepEx(ms, alertable);
}

// A replacing move refused as a target held by a reader without delete
// sharing refuses it.
constexpr long kHeld = ERROR_SHARING_VIOLATION;

void watch_calls() {
    sys.WriteFile = seen_write;
    sys.FlushFileBuffers = seen_flush;
    sys.MoveFileExA = seen_move;
    sys.SleepEx = seen_sleep;
}
#else
ssize_t seen_write(int f, const void* data, size_t size) {
    seen("write", f);
    return g_before.write(f, data, size);
}
int seen_fsync(int f) {
    seen("flush", f);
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
    g_watch->log.push_back(Seen{"replace", -1, to, r == 0, error});
    errno = error;
    return r;
}

// A rename refused, as a busy target refuses it.
constexpr long kHeld = EBUSY;

void watch_calls() {
    sys.write = seen_write;
    sys.fsync = seen_fsync;
    sys.rename = seen_rename;
}
#endif

// The table as it was (the seam's hooks under the watch) comes back whole.
Watch::Watch() {
    g_before = sys;
    g_watch = this;
    watch_calls();
}
Watch::~Watch() {
    sys = g_before;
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

TEST_F(FileFaults, SaveFlushesTheNewFileBeforeItReplacesTheTarget) {
    for (bool old_file : {true, false}) {
        SCOPED_TRACE(old_file ? "over an old file" : "a new file");
        const std::string target = path("block");
        std::filesystem::remove(target);
        if (old_file) write_file(target, words({9, 9, 28, 1, 0, 4, 0}));
        PropBlock* block = block_of_size(2 * 32768 + 16);  // three writes
        const Bytes bytes = bytes_of(block);
        std::vector<Seen> log;
        int result = 0;
        {
            Watch watch;
            result = PropBlockSave(target.c_str(), block, 1);
            log = watch.log;
        }
        ASSERT_NE(result, 0);
        EXPECT_EQ(read_file(target), bytes);
        std::vector<std::string> order;
        for (const Seen& s : log) order.push_back(s.what);
        ASSERT_EQ(order, (std::vector<std::string>{"write", "write", "write", "flush", "replace"}));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(log[i].file, log[3].file) << "the file flushed is the file written";
        EXPECT_EQ(log[4].target, target);
    }
}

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
    // A real holder of the target: a load (which shares everything) or a
    // reader that shares no deleting. Let go at the save's first wait
    // between two tries, or held throughout.
    struct Case {
        const char* what;
        bool shares_delete;
        bool lets_go;
    };
    const Case cases[] = {
        {"a load that lets go", true, true},
        {"a reader sharing no deleting that lets go", false, true},
        {"a load held throughout", true, false},
        {"a reader sharing no deleting held throughout", false, false},
    };
    const Bytes old = words({9, 9, 28, 1, 0, 4, 0});
    const std::string target = path("block");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(target, old);
        HANDLE holder = c.shares_delete
                            ? reinterpret_cast<HANDLE>(platform::file_open_read(target.c_str()))
                            : ::CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        // Closed the way it was opened: the seam counts the platform's handles.
        auto let_go = [&holder, &c] {
            if (c.shares_delete) {
                platform::file_close(reinterpret_cast<platform::File>(holder));
            } else {
                ::CloseHandle(holder);
            }
            holder = INVALID_HANDLE_VALUE;
        };
        PropBlock* block = int_block(1, {2});
        const Bytes bytes = bytes_of(block);
        int result = 0;
        std::vector<Seen> moves;
        {
            Watch watch;
            if (c.lets_go) watch.on_wait = let_go;
            result = PropBlockSave(target.c_str(), block, 1);
            moves = watch.replaces();
        }
        if (holder != INVALID_HANDLE_VALUE) let_go();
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
        if (c.lets_go) {
            EXPECT_EQ(moves.size(), 2u) << "tried again once let go";
            EXPECT_NE(result, 0);
            EXPECT_EQ(read_file(target), bytes);
        } else {
            EXPECT_EQ(moves.size(), 5u) << "every try refused";
            EXPECT_EQ(result, 0);
            EXPECT_EQ(read_file(target), old) << "the old content untouched";
        }
        EXPECT_EQ(names(), std::vector<std::string>{"block"}) << "nothing left beside it";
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

}  // namespace
