// orbnet_bench: the library against raw sockets, side by side in one run.
//
//   orbnet_bench [--quick] [--only NAME] [--rounds N] [--count N] [--no-pin] [--verbose]
//   orbnet_bench --guard-loop N
//
// --quick runs every scenario briefly (CI); --only runs one scenario (by
// its name: bulk, pingpong, retcode, connect, datagram, guard,
// split_request, accept, dgrecv, stream4k, threads, endpoints; on Windows
// bulk, pingpong, retcode, connect, guard, accept: each half's
// scenario_list.cpp);
// --rounds and --count override the rounds and the operations per batch
// (MiB for bulk; a batch of threads lasts a fixed time and takes no
// count); --no-pin lets the scheduler place the threads;
// --verbose prints every batch's figure. --guard-loop makes N guarded calls
// and nothing else, for counting their instructions under callgrind.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "machine.h"
#include "orbnet.h"
#include "peer.h"
#include "scenarios.h"

namespace bench {

int rounds_for(const Options& options, int full, int quick) {
    if (options.rounds > 0) return options.rounds;
    return options.quick ? quick : full;
}

long count_for(const Options& options, long full, long quick) {
    if (options.count > 0) return options.count;
    return options.quick ? quick : full;
}

}  // namespace bench

namespace {

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: orbnet_bench [--quick] [--only NAME] [--rounds N] [--count N] [--no-pin] [--verbose]\n"
                 "       orbnet_bench --guard-loop N\n"
                 "NAME:");
    const char* separator = " ";
    for (const bench::Scenario& s : bench::scenario_list()) {
        std::fprintf(stderr, "%s%s", separator, s.name);
        separator = ", ";
    }
    std::fprintf(stderr, "\n");
    std::exit(2);
}

long number(const char* text) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!end || *end || v <= 0) usage();
    return v;
}

void print_machine(const bench::Options& options) {
    std::printf("machine: %s, %u logical CPUs, %s\n", bench::processor_name().c_str(),
                std::thread::hardware_concurrency(), bench::system_name().c_str());
    std::printf("mode: %s\n", options.quick ? "quick (brief batches: figures are rough)" : "full");
    std::printf("pinning: %s\n", bench::pin_main_thread(options.pin));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    bench::Options options;
    long guard_calls = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--quick")
            options.quick = true;
        else if (arg == "--only" && has_value)
            options.only = argv[++i];
        else if (arg == "--rounds" && has_value)
            options.rounds = static_cast<int>(number(argv[++i]));
        else if (arg == "--count" && has_value)
            options.count = number(argv[++i]);
        else if (arg == "--no-pin")
            options.pin = false;
        else if (arg == "--verbose")
            options.verbose = true;
        else if (arg == "--guard-loop" && has_value)
            guard_calls = number(argv[++i]);
        else
            usage();
    }

    bench::g_verbose = options.verbose;
    if (OrbNetInit() != 1) bench::fail("OrbNetInit");
    if (guard_calls > 0) {
        bench::guard_loop(guard_calls);
        OrbNetDone();
        return 0;
    }

    const std::vector<bench::Scenario>& scenarios = bench::scenario_list();
    bool known = options.only.empty();
    for (const bench::Scenario& s : scenarios) known = known || options.only == s.name;
    if (!known) usage();

    print_machine(options);
    std::vector<bench::Row> rows;
    for (const bench::Scenario& s : scenarios) {
        if (!options.only.empty() && options.only != s.name) continue;
        std::fprintf(stderr, "running %s...\n", s.name);
        const double started = bench::now_seconds();
        for (bench::Row& row : s.run(options)) rows.push_back(row);
        std::fprintf(stderr, "  %s took %.1f s\n", s.name, bench::now_seconds() - started);
    }
    bench::print_table(rows);
    OrbNetDone();
    return 0;
}
