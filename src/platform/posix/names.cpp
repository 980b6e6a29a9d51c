// Name lookups with the re-entrant resolver calls, so threads never share a
// result; text results go to storage of the calling thread.
#include <arpa/inet.h>
#include <netdb.h>

#include <cerrno>
#include <cstring>

#include "platform/memory.h"
#include "platform/posix/posix.h"
#include "platform/thread_text.h"

namespace orbnet::platform {
namespace {

// Runs one re-entrant lookup, lookup(&host, buffer, size, &result, &h_err),
// which returns 0 or an error number, and hands the entry it found to use.
// The scratch buffer grows fourfold while the resolver answers ERANGE, to
// 2 MiB at the most; a name that needs more is not found.
template <class Lookup, class Use>
bool with_host(Lookup lookup, Use use) {
    if (!layer_started()) return false;
    char small[2048];
    char* buffer = small;
    std::size_t size = sizeof small;
    bool found = false;
    for (int attempt = 0; attempt < 6; ++attempt) {
        hostent host;
        hostent* result = nullptr;
        int h_err = 0;
        int rc = lookup(&host, buffer, size, &result, &h_err);
        if (rc == ERANGE) {
            if (buffer != small) memory.free(buffer);
            size *= 4;
            buffer = static_cast<char*>(memory.malloc(size));
            if (!buffer) return false;
            continue;
        }
        if (rc == 0 && result) found = use(*result);
        break;
    }
    if (buffer != small) memory.free(buffer);
    return found;
}

bool by_name(const char* name, hostent* host, char* buffer, std::size_t size, hostent** result,
             int* h_err) {
    return sys.gethostbyname_r(name, host, buffer, size, result, h_err);
}

}  // namespace

bool lookup_ipv4(const char* name, std::uint32_t* address) {
    return with_host(
        [&](hostent* h, char* b, std::size_t n, hostent** r, int* e) { return by_name(name, h, b, n, r, e); },
        [&](const hostent& h) {
            if (h.h_addrtype != AF_INET || h.h_length != 4 || !h.h_addr_list[0]) return false;
            std::memcpy(address, h.h_addr_list[0], 4);
            return true;
        });
}

std::uint32_t parse_dotted(const char* text) { return ::inet_addr(text); }

const char* official_name(const char* name) {
    const char* out = nullptr;
    with_host(
        [&](hostent* h, char* b, std::size_t n, hostent** r, int* e) { return by_name(name, h, b, n, r, e); },
        [&](const hostent& h) {
            if (h.h_name) out = keep_text(h.h_name);
            return true;
        });
    return out;
}

const char* official_name_of(std::uint32_t address) {
    const char* out = nullptr;
    with_host(
        [&](hostent* h, char* b, std::size_t n, hostent** r, int* e) {
            return sys.gethostbyaddr_r(&address, 4, AF_INET, h, b, n, r, e);
        },
        [&](const hostent& h) {
            if (h.h_name) out = keep_text(h.h_name);
            return true;
        });
    return out;
}

}  // namespace orbnet::platform
