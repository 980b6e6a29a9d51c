/*
 * Runs the variants of a scenario in turn, condenses their figures into rows and prints them.
 * alternate() returns one series per variant, indexed by round, and make_row() relies on that
 * shared index to pair the library's figure with the raw one. Medians are used throughout, so a
 * few disturbed rounds shift a result little. A step that fails ends the process through fail()
 * instead of yielding a figure.
 */
#include "harness.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace bench {

bool g_verbose = false;

std::vector<std::vector<double>> alternate(int rounds, const std::vector<Batch>& variants) {
    const std::size_t n = variants.size();
    std::vector<std::vector<double>> figures(n);
    for (const Batch& batch : variants) batch();  // warm-up: caches, page faults, first connections
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t i = 0; i < n; ++i) {
            // The starting variant moves on by one each round: with three variants, round 0 runs
            // 0, 1, 2 and round 1 runs 1, 2, 0. Storing under v keeps each series in round order
            // all the same.
            const std::size_t v = (static_cast<std::size_t>(r) + i) % n;
            figures[v].push_back(variants[v]());
        }
        if (g_verbose) {
            std::fprintf(stderr, "  round %2d:", r);
            for (std::size_t v = 0; v < n; ++v) std::fprintf(stderr, " %12.3f", figures[v].back());
            std::fprintf(stderr, "\n");
        }
    }
    return figures;
}

// Takes its own copy because it sorts, and callers still need their series in round order. An even
// count averages the middle two, so 1, 2, 4, 8 gives 3; an empty series gives 0.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double paired_ratio(const std::vector<double>& library, const std::vector<double>& raw, Better better) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < library.size() && i < raw.size(); ++i) {
        // A round with a zero or negative figure is left out, which also avoids dividing by zero.
        // If no round remains, the ratio is 0.
        if (library[i] <= 0 || raw[i] <= 0) continue;
        // Times are inverted so that above 1 means the library is faster: 10 us against raw 8 us
        // gives 0.8.
        ratios.push_back(better == Better::higher ? library[i] / raw[i] : raw[i] / library[i]);
    }
    return median(ratios);
}

Row make_row(std::string scenario, std::string unit, std::string key, Better better,
             const std::vector<double>& library, const std::vector<double>& raw, double goal_ratio) {
    Row row;
    row.scenario = std::move(scenario);
    row.unit = std::move(unit);
    row.key = std::move(key);
    row.library = median(library);
    row.raw = median(raw);
    // This can differ from dividing the two medians above, since it is the median of the rounds'
    // own ratios.
    row.ratio = paired_ratio(library, raw, better);
    row.rounds = static_cast<int>(std::min(library.size(), raw.size()));
    if (goal_ratio > 0) {
        char text[32];
        std::snprintf(text, sizeof text, ">= %.2f", goal_ratio);
        row.goal = text;
        // The unrounded ratio is compared, so 0.9496 against a goal of 0.95 is missed although the
        // table shows 0.950.
        row.met = row.ratio >= goal_ratio;
    }
    return row;
}

namespace {

void print_figure(double value) {
    if (value < 0)
        std::printf(" %12s", "-");
    else if (value >= 100)
        std::printf(" %12.1f", value);
    else
        std::printf(" %12.3f", value);
}

}  // namespace

void print_table(const std::vector<Row>& rows) {
    std::printf("\norbnet against raw sockets: medians of alternating rounds in one process\n");
    std::printf("higher is better in the ratio column everywhere: library/raw for rates\n");
    std::printf("(MiB/s), raw/library for times per operation (us, ns); it is the median\n");
    std::printf("of the per-round ratios, each pairing two batches that ran side by side\n\n");
    std::printf("%-42s %-14s %12s %12s %8s %7s  %-14s\n", "scenario", "unit", "library", "raw", "ratio",
                "rounds", "goal");
    for (const Row& row : rows) {
        std::printf("%-42s %-14s", row.scenario.c_str(), row.unit.c_str());
        print_figure(row.library);
        print_figure(row.raw);
        std::printf(" %8.3f %7d  %s%s\n", row.ratio, row.rounds, row.goal.c_str(),
                    row.goal.empty() ? "" : (row.met ? "  met" : "  MISSED"));
    }
    std::printf("\n");
    for (const Row& row : rows)
        if (!row.note.empty()) std::printf("%s: %s\n", row.key.c_str(), row.note.c_str());
    std::printf("\n");
    for (const Row& row : rows) std::printf("ratio %s %.3f\n", row.key.c_str(), row.ratio);
    for (const Row& row : rows)
        if (!row.extra.empty()) std::printf("%s\n", row.extra.c_str());
    std::fflush(stdout);
}

// Exits the whole process from whichever thread calls it, without running the destructors of local
// objects.
void fail(const std::string& what) {
    std::fprintf(stderr, "orbnet_bench: %s\n", what.c_str());
    std::exit(1);
}

double now_seconds() {
    using Clock = std::chrono::steady_clock;
    // The clock's starting point is arbitrary, so only differences between two calls mean
    // anything.
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

}  // namespace bench
