// The text the name calls hand out, one buffer per thread, reached through
// a key rather than a thread-local array (why: docs/platform.md, "name
// lookups"). The buffer is made on a thread's first name call, from the
// library's table of allocators, and put on the list of texts
// (text_list.h); the key's destructor frees it when the thread ends, the
// library's own destructor every one still there when it is unloaded.
#include <atomic>

#include "platform/memory.h"
#include "platform/posix/posix.h"
#include "platform/text_list.h"
#include "platform/thread_text.h"

namespace orbnet::platform {
namespace {

// The one taker of texts off the list at a time: a thread ending during
// the unload runs the key's destructor while the library's destructor
// empties the list.
pthread_mutex_t g_taking = PTHREAD_MUTEX_INITIALIZER;

void free_at_thread_end(void* text) {
    ::pthread_mutex_lock(&g_taking);
    free_listed_text(static_cast<ListedText*>(text));
    ::pthread_mutex_unlock(&g_taking);
}

// The key, made by the first name call of the process; one that could not
// be made is tried again on the next call.
std::atomic<bool> g_made{false};
pthread_key_t g_key;
pthread_mutex_t g_making = PTHREAD_MUTEX_INITIALIZER;

bool text_key(pthread_key_t* key) {
    if (!g_made.load(std::memory_order_acquire)) {
        ::pthread_mutex_lock(&g_making);
        if (!g_made.load(std::memory_order_relaxed) && sys.pthread_key_create(&g_key, free_at_thread_end) == 0)
            g_made.store(true, std::memory_order_release);
        ::pthread_mutex_unlock(&g_making);
        if (!g_made.load(std::memory_order_relaxed)) return false;
    }
    *key = g_key;
    return true;
}

// A library unloaded with dlclose leaves no text and no destructor behind
// pointing into code that is gone: every thread's text goes with the key,
// the texts of threads still running too (their key's values are then
// stale, and a new key of a later load starts empty in every thread).
__attribute__((destructor)) void delete_key() {
    if (!g_made.load(std::memory_order_acquire)) return;
    ::pthread_mutex_lock(&g_taking);
    free_every_listed_text();
    ::pthread_mutex_unlock(&g_taking);
    sys.pthread_key_delete(g_key);
}

}  // namespace

char* thread_text(std::size_t* size) {
    pthread_key_t key;
    if (!text_key(&key)) return nullptr;
    auto* text = static_cast<ListedText*>(sys.pthread_getspecific(key));
    if (!text) {
        text = static_cast<ListedText*>(memory.malloc(sizeof(ListedText)));
        if (!text) return nullptr;
        if (sys.pthread_setspecific(key, text) != 0) {
            memory.free(text);
            return nullptr;
        }
        list_text(text);
    }
    *size = kTextSize;
    return text->chars;
}

}  // namespace orbnet::platform
