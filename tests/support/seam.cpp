// The platform-independent half of the seam: each thread's armed state.
#include <atomic>

#include "support/seam_hook.h"

namespace orbtest::seam {
namespace {

struct ThreadState {
    bool armed = false;
    Fault fault = Fault::fail;
    int nth = 0;
    int count = 0;
    const char* faulted = "";
    bool faulted_ignored = false;
};

thread_local ThreadState t_state;
thread_local bool t_recording = false;
thread_local std::vector<Call> t_log;
thread_local Answer t_answer = Answer::none;
std::atomic<bool> g_trickle{false};

}  // namespace

void arm(int nth, Fault fault) {
    install();
    t_state = ThreadState{};
    t_state.armed = true;
    t_state.fault = fault;
    t_state.nth = nth;
}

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

void record(bool on) {
    install();
    if (on) t_log.clear();
    t_recording = on;
}

std::vector<Call> recorded() { return t_log; }

void note(const char* name, orbnet::platform::Socket socket, long size) {
    if (t_recording) t_log.push_back(Call{name, socket, size});
}

void script(Answer answer) {
    install();
    t_answer = answer;
}

Answer scripted() { return t_answer; }

Act next_call(const char* name, bool interruptible, bool ignored) {
    ThreadState& st = t_state;
    if (!st.armed) return Act::pass;
    if (st.fault == Fault::interrupt && !interruptible) return Act::pass;
    if (++st.count != st.nth) return Act::pass;
    st.faulted = name;
    st.faulted_ignored = ignored;
    return st.fault == Fault::fail ? Act::fail : Act::interrupt;
}

namespace {
// The replacements go into the table before main, so no thread of a test
// ever reads an entry while it is being replaced.
[[maybe_unused]] const bool g_installed = (install(), true);
}  // namespace

}  // namespace orbtest::seam
