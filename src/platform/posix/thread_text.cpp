// The text the name calls hand out, one buffer per thread. The buffer is
// reached through a key rather than a thread-local array: a library loaded
// with dlopen gets its static thread-local block from a small surplus the
// whole process shares, and a kilobyte per library is enough to make a
// later dlopen fail. The buffer is made on a thread's first name call, from
// the library's table of allocators, and freed by the key's destructor when
// the thread ends.
#include <atomic>

#include "platform/memory.h"
#include "platform/posix/posix.h"
#include "platform/thread_text.h"

namespace orbnet::platform {
namespace {

constexpr std::size_t kTextSize = 1025;  // a full host name and its NUL

void free_text(void* text) { memory.free(text); }

// The key, made by the first name call of the process; one that could not
// be made is tried again on the next call.
std::atomic<bool> g_made{false};
pthread_key_t g_key;
pthread_mutex_t g_making = PTHREAD_MUTEX_INITIALIZER;

bool text_key(pthread_key_t* key) {
    if (!g_made.load(std::memory_order_acquire)) {
        ::pthread_mutex_lock(&g_making);
        if (!g_made.load(std::memory_order_relaxed) && sys.pthread_key_create(&g_key, free_text) == 0)
            g_made.store(true, std::memory_order_release);
        ::pthread_mutex_unlock(&g_making);
        if (!g_made.load(std::memory_order_relaxed)) return false;
    }
    *key = g_key;
    return true;
}

// A library unloaded with dlclose leaves no destructor behind pointing into
// code that is gone. The unloading thread's text goes with the key, so a
// host that loads and unloads the library on one thread loses nothing;
// texts of other threads still running then stay allocated.
__attribute__((destructor)) void delete_key() {
    if (!g_made.load(std::memory_order_acquire)) return;
    free_text(sys.pthread_getspecific(g_key));
    sys.pthread_key_delete(g_key);
}

}  // namespace

char* thread_text(std::size_t* size) {
    pthread_key_t key;
    if (!text_key(&key)) return nullptr;
    char* text = static_cast<char*>(sys.pthread_getspecific(key));
    if (!text) {
        text = static_cast<char*>(memory.malloc(kTextSize));
        if (!text) return nullptr;
        if (sys.pthread_setspecific(key, text) != 0) {
            memory.free(text);
            return nullptr;
        }
    }
    *size = kTextSize;
    return text;
}

}  // namespace orbnet::platform
