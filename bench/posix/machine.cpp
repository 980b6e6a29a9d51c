// The machine from /proc/cpuinfo and uname.
#include "machine.h"

#include <sys/utsname.h>

#include <fstream>

namespace bench {

std::string processor_name() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("model name", 0) == 0) {
            auto colon = line.find(':');
            if (colon != std::string::npos) return line.substr(line.find_first_not_of(" \t", colon + 1));
        }
    }
    return "unknown processor";
}

std::string system_name() {
    utsname u{};
    ::uname(&u);
    return std::string(u.sysname) + " " + u.release;
}

}  // namespace bench
