// The scenarios, each measuring one use of the library against the same use
// written on raw sockets. Each returns its rows of the table.
#pragma once

#include <vector>

#include "harness.h"

namespace bench {

// The figures of one scenario: the defaults, or what the options ask for.
int rounds_for(const Options& options, int full, int quick);
long count_for(const Options& options, long full, long quick);

std::vector<Row> bench_bulk(const Options& options);
std::vector<Row> bench_pingpong(const Options& options);
std::vector<Row> bench_retcode(const Options& options);
std::vector<Row> bench_connect(const Options& options);
std::vector<Row> bench_datagram(const Options& options);
std::vector<Row> bench_guard(const Options& options);
std::vector<Row> bench_split(const Options& options);
std::vector<Row> bench_accept(const Options& options);
std::vector<Row> bench_dgrecv(const Options& options);
std::vector<Row> bench_stream4k(const Options& options);
std::vector<Row> bench_threads(const Options& options);
std::vector<Row> bench_endpoints(const Options& options);

// The scenarios this platform runs, in the order they run (each half's
// scenario_list.cpp): by the name --only takes.
struct Scenario {
    const char* name;
    std::vector<Row> (*run)(const Options&);
};
const std::vector<Scenario>& scenario_list();

// Only the library's side of the guard scenario, `calls` times, untimed:
// for counting its instructions under callgrind.
void guard_loop(long calls);

}  // namespace bench
