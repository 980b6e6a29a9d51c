// The descriptor limit through getrlimit and setrlimit.
#include "descriptors.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace bench {

std::string raise_descriptor_limit(long needed) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("getrlimit: ") + std::strerror(errno);
    const rlim_t want = static_cast<rlim_t>(needed);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < want) {
        rlimit raised = limit;
        raised.rlim_cur = want;
        if (raised.rlim_max != RLIM_INFINITY && raised.rlim_max < want) raised.rlim_max = want;
        if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) {
            char text[160];
            std::snprintf(text, sizeof text, "%ld descriptors needed, the limit is %llu (hard %llu) and %s", needed,
                          static_cast<unsigned long long>(limit.rlim_cur),
                          static_cast<unsigned long long>(limit.rlim_max),
                          errno == EPERM ? "only root may raise the hard limit" : std::strerror(errno));
            return text;
        }
    }
    return {};
}

}  // namespace bench
