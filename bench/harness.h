// The side-by-side harness: runs the library's variant and the raw variant
// of a scenario alternately in the same process, round after round, and
// summarises the rounds by their medians.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Options {
    bool quick = false;   // every scenario briefly (CI)
    int rounds = 0;       // 0: the scenario's own default
    long count = 0;       // 0: the scenario's own operations per batch
    std::string only;     // run just this scenario (its ratio name)
    bool verbose = false; // every batch's figure on stderr
    bool pin = true;      // this thread and the peer on two CPUs of their own
};

// Set from the options before the scenarios run.
extern bool g_verbose;

// Whether a larger figure is better (a rate) or a smaller one (a latency).
enum class Better { higher, lower };

// One batch of a variant: runs it and returns its figure (a rate or a time
// per operation). A failed operation ends the program: a figure from a
// broken run is worth nothing.
using Batch = std::function<double()>;

// Runs one warm-up batch of every variant, then `rounds` rounds of one
// batch each; the order inside a round rotates so no variant always runs
// first. Returns the figures, one series per variant.
std::vector<std::vector<double>> alternate(int rounds, const std::vector<Batch>& variants);

double median(std::vector<double> values);

// The ratio with higher always better: a/b for rates, b/a for latencies,
// taken round by round (the two batches of a round ran next to each other)
// and summarised by its median.
double paired_ratio(const std::vector<double>& library, const std::vector<double>& raw, Better better);

struct Row {
    std::string scenario;   // what ran, e.g. "bulk 256 MiB one way"
    std::string unit;       // "MiB/s", "us/round trip", ...
    double library = 0;     // median figure of the library variant (< 0: none)
    double raw = 0;         // median figure of the raw variant
    double ratio = 0;       // paired_ratio of the two
    std::string goal;       // the goal as text, empty when there is none
    bool met = true;        // whether the goal was reached
    std::string key;        // the NAME of the `ratio NAME VALUE` line
    int rounds = 0;
    std::string note;       // printed under the table when not empty
    std::string extra;      // further machine-readable lines, printed last
};

// A row from two series; the goal is a lowest acceptable ratio (0: none).
Row make_row(std::string scenario, std::string unit, std::string key, Better better,
             const std::vector<double>& library, const std::vector<double>& raw, double goal_ratio);

void print_table(const std::vector<Row>& rows);

// Stops the program with a message: a benchmark step that failed.
[[noreturn]] void fail(const std::string& what);

// Seconds on a clock that never jumps.
double now_seconds();

}  // namespace bench
