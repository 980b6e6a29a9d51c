// The scenarios that run on Windows (CMakeLists.txt says why the others
// run on Linux only).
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
