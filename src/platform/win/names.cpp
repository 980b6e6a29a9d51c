// Name lookups and dotted-address conversion. Windows Sockets keeps the
// results of gethostbyname, gethostbyaddr and inet_ntoa in storage of the
// calling thread until its next call, which is the lifetime the platform
// layer promises, so the text is handed out as the socket layer left it.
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
    return h ? h->h_name : nullptr;
}

const char* official_name_of(std::uint32_t address) {
    const hostent* h = sys.gethostbyaddr(reinterpret_cast<const char*>(&address), 4, AF_INET);
    return h ? h->h_name : nullptr;
}

const char* dotted_text(std::uint32_t address) {
    in_addr a;
    a.s_addr = address;
    return ::inet_ntoa(a);
}

}  // namespace orbnet::platform
