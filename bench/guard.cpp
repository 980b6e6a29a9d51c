// Guard cost: OrbNetGetConnectedHostIP, a guarded export that does no I/O,
// against reading the same field of the record directly. The difference is
// what the call, its checks and the fault guard cost.
#include <cstdint>
#include <cstdio>
#include <string>

#include "counter.h"
#include "lib.h"
#include "scenarios.h"

namespace bench {
namespace {

constexpr double kGoalNs = 15.0;

// Keeps the compiler from folding the loop away or hoisting the load.
template <class T>
inline void opaque(T& value) {
    // The empty asm claims to read and change the value in a register and to touch memory. The
    // compiler must therefore produce the value and cannot reuse memory it loaded earlier.
    asm volatile("" : "+r"(value) : : "memory");
}

void library_calls(OrbNetHandle handle, long calls) {
    for (long i = 0; i < calls; ++i) {
        std::uint32_t address = 0;
        if (OrbNetGetConnectedHostIP(handle, &address) != 1) fail("OrbNetGetConnectedHostIP");
        opaque(address);
    }
}

void direct_reads(OrbNetHandle handle, long calls) {
    for (long i = 0; i < calls; ++i) {
        OrbNetHandle h = handle;
        // Hiding the pointer before the load makes each pass read the field again; otherwise one
        // load could serve the whole loop.
        opaque(h);
        std::uint32_t address = h->address.addr;
        opaque(address);
    }
}

// The loop is called once per batch through the pointer, so that call is spread over the whole
// count. For example, 0.05 s for 10000000 calls gives 5 ns.
double ns_per_call(void (*loop)(OrbNetHandle, long), OrbNetHandle handle, long calls) {
    const double started = now_seconds();
    loop(handle, calls);
    return (now_seconds() - started) / static_cast<double>(calls) * 1e9;
}

// Instructions per call from the hardware counter, -1 when there is none.
double instructions_per_call(void (*loop)(OrbNetHandle, long), OrbNetHandle handle, long calls) {
    InstructionCounter counter;
    if (!counter.available()) return -1;
    counter.start();
    loop(handle, calls);
    long long n = counter.stop();
    return n < 0 ? -1 : static_cast<double>(n) / static_cast<double>(calls);
}

}  // namespace

std::vector<Row> bench_guard(const Options& options) {
    const long calls = count_for(options, 10000000, 1000000);
    const int rounds = rounds_for(options, 21, 5);
    lib::Pair pair = lib::connect_pair();
    const OrbNetHandle h = pair.client;

    auto figures = alternate(rounds, {[&] { return ns_per_call(library_calls, h, calls); },
                                      [&] { return ns_per_call(direct_reads, h, calls); }});
    // Instructions are counted in passes of their own after the timed rounds, so switching the
    // counter on and off never falls inside a timing.
    const double lib_ins = instructions_per_call(library_calls, h, calls);
    const double direct_ins = instructions_per_call(direct_reads, h, calls);
    lib::close_pair(pair);

    std::vector<double> extra;
    // The difference is taken within each round, where both batches ran close together, and only
    // then summarised. Library 12, 20, 13 and direct 2, 9, 4 give 10, 11, 9 and so a median of 10,
    // while the difference of the medians would be 9.
    for (std::size_t i = 0; i < figures[0].size(); ++i) extra.push_back(figures[0][i] - figures[1][i]);
    const double overhead = median(extra);

    // A goal ratio of 0 leaves goal and met unset by make_row; they are filled in below from the
    // absolute overhead in nanoseconds.
    Row row = make_row("guard: OrbNetGetConnectedHostIP", "ns/call", "guard", Better::lower, figures[0], figures[1], 0);
    char text[160];
    std::snprintf(text, sizeof text, "+%.1f ns <= %.0f", overhead, kGoalNs);
    row.goal = text;
    row.met = overhead <= kGoalNs;
    std::snprintf(text, sizeof text,
                  "the raw column reads the record's field directly; the library costs %.1f ns per call more",
                  overhead);
    // Copied out here because the same buffer is formatted again below.
    std::string note = text;
    if (lib_ins >= 0) {
        std::snprintf(text, sizeof text, "; instructions per call: %.1f library, %.1f direct", lib_ins, direct_ins);
        note += text;
    } else {
        note += "; no instruction counter here (count with bench/count_guard_instructions.sh)";
    }
    row.note = note;
    std::snprintf(text, sizeof text, "overhead guard_ns %.1f", overhead);
    row.extra = text;
    return {row};
}

// Runs only the library's loop, with no timing and no direct reads. Opening and closing the pair
// still adds a fixed cost to whatever measures the whole run.
void guard_loop(long calls) {
    lib::Pair pair = lib::connect_pair();
    library_calls(pair.client, calls);
    lib::close_pair(pair);
}

}  // namespace bench
