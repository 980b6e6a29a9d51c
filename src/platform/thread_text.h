// The texts the name calls hand out live in a buffer of the calling thread,
// valid until its next lookup or conversion or the library's unload. Each
// platform half provides the buffer (thread_text.cpp, on the list of
// text_list.h); copying into it is the same on both.
#pragma once

#include <cstddef>
#include <cstring>

namespace orbnet::platform {

// The calling thread's buffer (size bytes), made on its first use and
// released when the thread ends or the library is unloaded; null when
// none can be made.
char* thread_text(std::size_t* size);

// text copied into the calling thread's buffer (cut to fit), or null.
inline const char* keep_text(const char* text) {
    std::size_t size = 0;
    char* out = text ? thread_text(&size) : nullptr;
    if (!out) return nullptr;
    std::strncpy(out, text, size - 1);
    out[size - 1] = '\0';
    return out;
}

}  // namespace orbnet::platform
