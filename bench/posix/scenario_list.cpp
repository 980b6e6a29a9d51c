// Every scenario runs on Linux.
#include "scenarios.h"

namespace bench {

const std::vector<Scenario>& scenario_list() {
    static const std::vector<Scenario> list = {
        {"bulk", bench_bulk},         {"pingpong", bench_pingpong}, {"retcode", bench_retcode},
        {"connect", bench_connect},   {"datagram", bench_datagram}, {"guard", bench_guard},
        {"split_request", bench_split}, {"accept", bench_accept},   {"dgrecv", bench_dgrecv},
        {"stream4k", bench_stream4k}, {"threads", bench_threads},   {"endpoints", bench_endpoints},
    };
    return list;
}

}  // namespace bench
