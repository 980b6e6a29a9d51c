// Every per-thread text the library has handed out, on one list, so that
// the unload frees them all: the texts of threads still running at the
// unload too, which no thread-end cleanup reaches once the library is
// gone. This stands in for thread-local storage that cleans up at unload.
//
// A thread's first name call puts its text on the list, without a lock,
// once the thread holds it. Taking texts off is for one caller at a time
// (each half says how it ensures that), and a text is freed only by the
// caller that took it off: once.
#pragma once

#include <cstddef>

namespace orbnet::platform {

constexpr std::size_t kTextSize = 1025;  // a full host name and its NUL

struct ListedText {
    ListedText* next;
    char chars[kTextSize];
};

// Puts text, from the table of allocators and not on the list, on it.
void list_text(ListedText* text);

// Frees text if it is still on the list and takes it off; false when it
// was not there (the unload already freed it).
bool free_listed_text(ListedText* text);

// Frees every text on the list and leaves the list empty.
void free_every_listed_text();

}  // namespace orbnet::platform
