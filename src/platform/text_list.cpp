// The list of handed-out texts (text_list.h). New texts go in front with a
// compare-and-swap; the one caller taking texts off at a time is the only
// one that reads or changes a link after the front, so a text joining in
// front while another is taken off is safe, and a text is freed only by
// the caller that took it off.
#include "platform/text_list.h"

#include <atomic>

#include "platform/memory.h"

namespace orbnet::platform {
namespace {

std::atomic<ListedText*> g_first{nullptr};

// Takes text off the list; false when it is not on it.
bool take_off(ListedText* text) {
    ListedText* first = g_first.load(std::memory_order_acquire);
    // At the front, unless a new text has just come in front of it (the
    // failed exchange then reads the new front): further on after that.
    if (first == text && g_first.compare_exchange_strong(first, text->next, std::memory_order_acquire)) return true;
    for (ListedText* before = first; before; before = before->next) {
        if (before->next != text) continue;
        before->next = text->next;
        return true;
    }
    return false;
}

}  // namespace

void list_text(ListedText* text) {
    text->next = g_first.load(std::memory_order_relaxed);
    while (!g_first.compare_exchange_weak(text->next, text, std::memory_order_release, std::memory_order_relaxed)) {
    }
}

bool free_listed_text(ListedText* text) {
    if (!take_off(text)) return false;
    memory.free(text);
    return true;
}

void free_every_listed_text() {
    ListedText* text = g_first.exchange(nullptr, std::memory_order_acquire);
    while (text) {
        ListedText* next = text->next;
        memory.free(text);
        text = next;
    }
}

}  // namespace orbnet::platform
