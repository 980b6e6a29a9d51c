// The platform-independent half of the seam: each thread's armed state,
// the table of allocators and the check of the tables' descriptions.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/memory.h"
#include "support/leak_check.h"
#include "support/seam_hook.h"

namespace orbtest::seam {
namespace {

// One per thread, so a fault armed in a test hits only calls made on the arming thread. arm()
// starts it afresh; disarm() clears only the armed flag, so the count and the faulted call can
// still be read until the next arm().
struct ThreadState {
    bool armed = false;
    Fault fault = Fault::fail;
    // Counted from 1, since next_call() raises count before it compares. With 0 no call ever
    // matches, so the arming only counts the calls that could be faulted.
    int nth = 0;
    int count = 0;
    const char* faulted = "";
    bool faulted_ignored = false;
};

thread_local ThreadState t_state;
thread_local bool t_recording = false;
thread_local std::vector<Call> t_log;
thread_local Answer t_answer = Answer::none;
thread_local bool t_ignorable = false;
// Unlike the state above, shared by all threads: a change made on one thread is seen on the
// others.
std::atomic<bool> g_trickle{false};

}  // namespace

void arm(int nth, Fault fault) {
    install();
    t_state = ThreadState{};
    t_state.armed = true;
    t_state.fault = fault;
    t_state.nth = nth;
}

// Returns how many calls of the armed kind this thread made since arm(), including those after the
// faulted one.
int disarm() {
    t_state.armed = false;
    return t_state.count;
}

std::string faulted_call() { return t_state.faulted; }
bool faulted_call_may_be_ignored() { return t_state.faulted_ignored; }

void trickle(bool on) {
    install();
    g_trickle.store(on);
}

bool trickling() { return g_trickle.load(std::memory_order_relaxed); }

// Turning recording off keeps the log for recorded(); turning it on, even when it is on already,
// empties it. Both act on the calling thread's log alone.
void record(bool on) {
    install();
    if (on) t_log.clear();
    t_recording = on;
}

std::vector<Call> recorded() { return t_log; }

void note(const char* name, orbnet::platform::Socket socket, long size) {
    if (t_recording) t_log.push_back(Call{name, socket, size});
}

// The answer stays for this thread until the next script(): neither reading it with scripted() nor
// arm() resets it.
void script(Answer answer) {
    install();
    t_answer = answer;
}

Answer scripted() { return t_answer; }

void ignorable_call(bool on) { t_ignorable = on; }

// Decides the fate of one call on this thread. Armed with nth 2 and Fault::fail, allocations pass
// uncounted, the first other call passes with count 1, the second fails, and later ones pass while
// the count goes on rising.
Act next_call(const Faulting& call) {
    ThreadState& st = t_state;
    if (!st.armed) return Act::pass;
    // Fault::no_memory concerns allocations only, and every other fault concerns only calls that
    // are not allocations. A call of the wrong kind must leave before the count, or nth would
    // point at a different call.
    if (call.allocation != (st.fault == Fault::no_memory)) return Act::pass;
    if (st.fault == Fault::interrupt && !call.interruptible) return Act::pass;
    if (++st.count != st.nth) return Act::pass;
    if (st.fault == Fault::stop) end_process_now();
    st.faulted = call.name;
    // Either the table's description or the thread's ignorable_call() switch, as it stands at this
    // moment, is enough.
    st.faulted_ignored = call.ignored || t_ignorable;
    return st.fault == Fault::interrupt ? Act::interrupt : Act::fail;
}

namespace {

[[noreturn]] void stop(const char* table, const char* name, const char* what) {
    std::fprintf(stderr, "seam: %s.%s %s\n", table, name, what);
    std::abort();
}

}  // namespace

bool TableFaults::is_left_alone(const char* name) {
    for (const LeftAlone& a : alone_) {
        if (std::strcmp(a.name, name) != 0) continue;
        used_.push_back(name);
        return true;
    }
    return false;
}

// Has no return after the loop because stop() aborts: a name without a description ends the
// program.
const Faulting& TableFaults::find(const char* name) {
    for (const Faulting& f : faults_) {
        if (std::strcmp(f.name, name) != 0) continue;
        used_.push_back(name);
        return f;
    }
    stop(table_, name, "is neither faulted nor left alone: say which in the seam");
}

// The reverse of the check in find(): a description whose name was never looked up aborts. Call it
// only after the whole table has been gone through, or entries still to come would count as
// unused.
void TableFaults::check_all_used() const {
    auto used = [&](const char* name) {
        for (const std::string& u : used_)
            if (u == name) return true;
        return false;
    };
    for (const Faulting& f : faults_)
        if (!used(f.name)) stop(table_, f.name, "is described in the seam but is no entry of the table");
    for (const LeftAlone& a : alone_)
        if (!used(a.name)) stop(table_, a.name, "is described in the seam but is no entry of the table");
}

namespace {

using orbnet::platform::memory;
using orbnet::platform::MemoryCalls;

// The layer under the fault hooks: the allocators, counting live blocks.
MemoryCalls g_real_memory;
// Moves only with calls that go through the table.
std::atomic<long> g_live{0};
std::atomic<long> g_handles{0};

// The per-thread texts still allocated, with the thread each belongs to.
struct ThreadText {
    const void* block;
    std::uint64_t owner;
};
// Made at first use and never destroyed: the library frees the exiting
// thread's text from its own destructor at exit, which may run after this
// file's statics are gone.
std::mutex& texts_lock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}
std::vector<ThreadText>& texts() {
    static std::vector<ThreadText>* list = new std::vector<ThreadText>;
    return *list;
}

// A failed allocation gives null and is not counted, which matches uncounted() ignoring the
// release of null.
void* counted(void* block) {
    if (block) g_live.fetch_add(1, std::memory_order_relaxed);
    return block;
}
void uncounted(void* block) {
    if (!block) return;
    g_live.fetch_sub(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(texts_lock());
    std::vector<ThreadText>& list = texts();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const ThreadText& t) { return t.block == block; }),
               list.end());
}

void* malloc_inner(std::size_t n) { return counted(g_real_memory.malloc(n)); }
void* calloc_inner(std::size_t n, std::size_t size) { return counted(g_real_memory.calloc(n, size)); }
// Resizing null is a new allocation and counts as one.
void* realloc_inner(void* block, std::size_t n) {
    void* moved = g_real_memory.realloc(block, n);
    if (!block) return counted(moved);
    return moved;  // a failed resize keeps the block: the count stays either way
}
void free_inner(void* block) {
    // Must come before the real release: once the block is freed, another thread may get the same
    // address and note it as its text, and the erase would then drop that new entry.
    uncounted(block);
    g_real_memory.free(block);
}
void* new_object_inner(std::size_t n) { return counted(g_real_memory.new_object(n)); }
void delete_object_inner(void* object) {
    uncounted(object);
    g_real_memory.delete_object(object);
}

// The table is copied before any entry is replaced, because the inner functions call through the
// copy. Copied afterwards, it would hold the inner functions themselves and they would recurse
// without end.
void install_memory() {
    g_real_memory = memory;
    memory.malloc = malloc_inner;
    memory.calloc = calloc_inner;
    memory.realloc = realloc_inner;
    memory.free = free_inner;
    memory.new_object = new_object_inner;
    memory.delete_object = delete_object_inner;
    TableFaults faults("memory",
                       {
                           {"malloc", 0, false, false, true},
                           {"calloc", 0, false, false, true},
                           {"realloc", 0, false, false, true},
                           {"new_object", 0, false, false, true},
                       },
                       {
                           {"free", "a release has no failure to give"},
                           {"delete_object", "a release has no failure to give"},
                       });
// The entry's own spelling becomes the name looked up, so the strings in the two lists above must
// match the member names exactly.
#define ORBTEST_HOOK(entry, real) faults.hook<&MemoryCalls::entry>(memory, #entry);
    ORBNET_MEMORY_CALLS(ORBTEST_HOOK)
#undef ORBTEST_HOOK
    faults.check_all_used();
}

}  // namespace

void handle_made() { g_handles.fetch_add(1, std::memory_order_relaxed); }
void handle_closed() { g_handles.fetch_sub(1, std::memory_order_relaxed); }

// Call it on the thread the text belongs to, as the caller is recorded as owner. Noting a block
// again changes nothing; freeing it through the table removes the entry, so a reused address can
// be noted anew.
void note_thread_text(const void* block) {
    if (!block) return;
    std::lock_guard<std::mutex> lock(texts_lock());
    for (const ThreadText& t : texts())
        if (t.block == block) return;
    texts().push_back(ThreadText{block, current_thread()});
}

// Texts of running threads are taken off, those of ended threads stay in. With 12 live blocks and
// three noted texts, one of them of an ended thread, the result is 12 - 2 = 10.
long live_blocks() {
    std::lock_guard<std::mutex> lock(texts_lock());
    long texts_of_live_threads = 0;
    for (const ThreadText& t : texts()) texts_of_live_threads += thread_alive(t.owner) ? 1 : 0;
    return g_live.load() - texts_of_live_threads;
}

long live_handles() { return g_handles.load(); }

// The static makes this run once, however many callers there are. A second run would save the
// already replaced entries as the real ones. The functions above that call it therefore also work
// from a static initializer that runs before g_installed.
void install() {
    static const bool done = [] {
        install_memory();
        install_system_calls();
        return true;
    }();
    (void)done;
}

namespace {
// The replacements go into the table before main, so no thread of a test
// ever reads an entry while it is being replaced.
[[maybe_unused]] const bool g_installed =
    (install(),
     orbtest::count_heap_blocks("heap blocks of the table of allocators (beyond one text per live thread)",
                                live_blocks),
     orbtest::count_handles("sockets and files of the table of system calls", live_handles), true);
}  // namespace

}  // namespace orbtest::seam
