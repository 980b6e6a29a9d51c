// Dotted-decimal text of an IPv4 address, the same on every platform: the
// text inet_ntoa and inet_ntop give, written without their formatted
// printing, which costs more than the rest of a datagram receive outside
// the kernel.
#include <cstring>

#include "platform/platform.h"
#include "platform/thread_text.h"

namespace orbnet::platform {

void format_dotted(std::uint32_t address, char* out) {
    unsigned char b[4];
    std::memcpy(b, &address, 4);  // network order: the first byte first
    for (int i = 0; i < 4; ++i) {
        const unsigned v = b[i];
        if (v >= 100) *out++ = static_cast<char>('0' + v / 100);
        if (v >= 10) *out++ = static_cast<char>('0' + v / 10 % 10);
        *out++ = static_cast<char>('0' + v % 10);
        *out++ = i < 3 ? '.' : '\0';
    }
}

const char* dotted_text(std::uint32_t address) {
    std::size_t size = 0;
    char* out = thread_text(&size);
    if (!out) return nullptr;
    format_dotted(address, out);  // at most 16 bytes; the buffer holds 1025
    return out;
}

}  // namespace orbnet::platform
