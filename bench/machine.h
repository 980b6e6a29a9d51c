// What the report says of the machine, as each platform tells it
// (posix/machine.cpp, win/machine.cpp).
#pragma once

#include <string>

namespace bench {

std::string processor_name();
// The system and its version, e.g. "Linux 6.1.0-13-amd64".
std::string system_name();

}  // namespace bench
