// Handle values as the operations see them, and their time limits.
#pragma once

#include <cstdint>

#include "orbnet.h"
#include "platform/platform.h"

namespace orbnet {

// 0, -1 and -2 stand for no endpoint.
inline bool is_absent(OrbNetHandle h) {
    const auto v = reinterpret_cast<std::intptr_t>(h);
    return v == 0 || v == -1 || v == -2;
}

// Time limits arrive as whole seconds; waits take milliseconds.
inline std::int64_t seconds_to_ms(int seconds) { return static_cast<std::int64_t>(seconds) * 1000; }

}  // namespace orbnet
