// The scenarios built on the shared raw steps (raw.h). The others are
// written on POSIX calls directly (datagrams, the descriptor limit,
// malloc's counts), and run on Linux only.
#include "scenarios.h"

namespace bench {

const std::vector<Scenario>& scenario_list() {
    static const std::vector<Scenario> list = {
        {"bulk", bench_bulk},       {"pingpong", bench_pingpong}, {"retcode", bench_retcode},
        {"connect", bench_connect}, {"guard", bench_guard},       {"accept", bench_accept},
    };
    return list;
}

}  // namespace bench
