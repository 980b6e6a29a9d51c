// Official names, reverse lookups and the address of an endpoint.
#include <cstring>

#include "frame/address.h"
#include "frame/guard.h"
#include "frame/handle.h"
#include "platform/platform.h"

namespace {

// Host text longer than an address record's whole field (1024 characters)
// names no host; refusing it keeps the fallback copy of the host within
// the 1025 bytes the header promises are enough for out.
constexpr std::size_t kMaxHostText = sizeof(OrbNetAddr{}.host);

bool overlong(const char* host) {
    std::size_t n = 0;
    while (n <= kMaxHostText && host[n]) ++n;
    return n > kMaxHostText;
}

}  // namespace

using namespace orbnet;

extern "C" ORBNET_API int ORBNET_CALL OrbNetGetFullHostName(const char* host, char* out) {
    return guarded(0, [&] {
        if (!host || !*host || !out || overlong(host)) return 0;
        const char* name = is_host_name(host) ? platform::official_name(host)
                                              : platform::official_name_of(platform::parse_dotted(host));
        // out must hold the longer of the two texts; the library is not told its size.
        std::strcpy(out, name && *name ? name : host);
        return 1;
    });
}

extern "C" ORBNET_API const char* ORBNET_CALL OrbNetIP2Name(uint32_t address) {
    return guarded<const char*>(nullptr, [&] {
        const char* name = platform::official_name_of(address);
        return name && *name ? name : platform::dotted_text(address);
    });
}

extern "C" ORBNET_API int ORBNET_CALL OrbNetGetConnectedHostName(OrbNetHandle handle, char* out) {
    return guarded(0, [&] {
        if (is_absent(handle) || !out) return 0;
        const char* text = platform::dotted_text(handle->address.addr);
        if (!text) return 0;
        std::strcpy(out, text);  // at most 15 characters and the NUL
        return 1;
    });
}

extern "C" ORBNET_API int ORBNET_CALL OrbNetGetConnectedHostIP(OrbNetHandle handle, uint32_t* out) {
    return guarded(0, [&] {
        if (is_absent(handle) || !out) return 0;
        *out = handle->address.addr;
        return 1;
    });
}
