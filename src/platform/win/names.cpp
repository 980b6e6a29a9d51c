// Name lookups. The texts are copied to the library's own per-thread
// storage at once. Why: docs/platform.md, "name lookups".
#include <cstring>

#include "platform/thread_text.h"
#include "platform/win/calls.h"

namespace orbnet::platform {

bool lookup_ipv4(const char* name, std::uint32_t* address) {
    const hostent* h = sys.gethostbyname(name);
    if (!h || h->h_addrtype != AF_INET || h->h_length != 4 || !h->h_addr_list[0]) return false;
    std::memcpy(address, h->h_addr_list[0], 4);
    return true;
}

std::uint32_t parse_dotted(const char* text) { return ::inet_addr(text); }

const char* official_name(const char* name) {
    const hostent* h = sys.gethostbyname(name);
    return h ? keep_text(h->h_name) : nullptr;
}

const char* official_name_of(std::uint32_t address) {
    const hostent* h = sys.gethostbyaddr(reinterpret_cast<const char*>(&address), 4, AF_INET);
    return h ? keep_text(h->h_name) : nullptr;
}

}  // namespace orbnet::platform
