// Every per-thread text the library has handed out, on one list, so that
// the unload frees them all: the texts of threads still running at the
// unload too, which no thread-end cleanup reaches once the library is
// gone. This stands in for thread-local storage that cleans up at unload.
//
// A thread's first name call puts its text on the list, in front with a
// compare-and-swap, once the thread holds it. Taking texts off is for one
// caller at a time (each half says how it ensures that): that caller is
// the only one that reads or changes a link after the front, so a text
// joining in front while another is taken off is safe, and a text is
// freed only by the caller that took it off, once.
#pragma once

#include <atomic>
#include <cstddef>

#include "platform/memory.h"

namespace orbnet::platform {

constexpr std::size_t kTextSize = 1025;  // a full host name and its NUL

struct ListedText {
    ListedText* next;
    char chars[kTextSize];
};

inline std::atomic<ListedText*> g_listed_texts{nullptr};

// Puts text, from the table of allocators and not on the list, on it.
inline void list_text(ListedText* text) {
    text->next = g_listed_texts.load(std::memory_order_relaxed);
    while (!g_listed_texts.compare_exchange_weak(text->next, text, std::memory_order_release,
                                                 std::memory_order_relaxed)) {
    }
}

// Takes text off the list and frees it; nothing when it is not on it (the
// unload has freed it already).
inline void free_listed_text(ListedText* text) {
    ListedText* first = g_listed_texts.load(std::memory_order_acquire);
    // At the front, unless a new text has just come in front of it (the
    // failed exchange then reads the new front): further on after that.
    if (first == text && g_listed_texts.compare_exchange_strong(first, text->next, std::memory_order_acquire))
        return memory.free(text);
    for (ListedText* before = first; before; before = before->next) {
        if (before->next != text) continue;
        before->next = text->next;
        return memory.free(text);
    }
}

// Frees every text on the list and leaves the list empty.
inline void free_every_listed_text() {
    ListedText* text = g_listed_texts.exchange(nullptr, std::memory_order_acquire);
    while (text) {
        ListedText* next = text->next;
        memory.free(text);
        text = next;
    }
}

}  // namespace orbnet::platform
