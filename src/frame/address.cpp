// FillAddr, constr_name and the host-text test they rest on.
#include "frame/address.h"

#include <cstring>

#include "frame/guard.h"
#include "platform/platform.h"

namespace orbnet {

int is_host_name(const char* host) {
    if (!host) return 0;
    for (const char* p = host; *p; ++p) {
        if ((*p < '0' || *p > '9') && *p != '.') return 1;
    }
    return 0;
}

bool build_address(OrbNetSockAddr* out, const char* host, int port) {
    out->family = 2;  // AF_INET
    bool found;
    std::uint32_t address = 0;
    if (!host || !*host) {
        found = true;  // any address
    } else if (is_host_name(host)) {
        found = platform::lookup_ipv4(host, &address);
    } else {
        // The conversion's error value is also the text 255.255.255.255,
        // which is therefore refused rather than taken as broadcast.
        address = platform::parse_dotted(host);
        found = address != 0xFFFFFFFFu;
    }
    out->port = to_network16(static_cast<std::uint16_t>(port & 0xFFFF));
    out->addr = found ? address : 0;
    return found;
}

bool address_from_record(OrbNetSockAddr* out, const OrbNetAddr& record) {
    if (!std::memchr(record.host, '\0', sizeof record.host)) {
        out->family = 2;
        out->port = to_network16(static_cast<std::uint16_t>(record.port & 0xFFFF));
        out->addr = 0;
        return false;
    }
    return build_address(out, record.host, record.port);
}

}  // namespace orbnet

using namespace orbnet;

extern "C" ORBNET_API int ORBNET_CALL FillAddr(OrbNetAddr* record, const char* host, int port) {
    return guarded(1, [&] {
        if (!host) return 0;
        if (!record) return 1;
        std::size_t len = std::strlen(host);
        // The field holds 1023 characters and the NUL; longer text is
        // refused instead of overrunning the record.
        if (len >= sizeof record->host) return 1;
        std::memcpy(record->host, host, len + 1);
        record->port = port;
        return 0;
    });
}

extern "C" ORBNET_API int ORBNET_CALL constr_name(struct sockaddr_in* out, const char* host, int port) {
    if (!out) return 0;
    auto* address = reinterpret_cast<OrbNetSockAddr*>(out);
    int found = guarded(-1, [&] { return build_address(address, host, port) ? 1 : 0; });
    if (found < 0) {
        // A fault part-way leaves no address behind that looks found.
        guarded_void([&] { address->addr = 0; });
        return 0;
    }
    return found;
}
