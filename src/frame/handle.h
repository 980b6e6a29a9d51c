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

// The waits' rule for a limit in whole seconds (a connect, an accept, a
// datagram): the 64-bit millisecond product, so no limit wraps, and 0 is
// one check (each caller refuses a negative limit first). The transfers'
// limits follow another rule (platform::transfer_limit_ms).
inline std::int64_t seconds_to_ms(int seconds) { return static_cast<std::int64_t>(seconds) * 1000; }

}  // namespace orbnet
