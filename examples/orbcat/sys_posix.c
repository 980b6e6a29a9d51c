/* The system part of orbcat over POSIX threads and descriptors. */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include "sys.h"

/* Runs the second thread on pthreads, guards shared data with one static mutex, and moves bytes
   with plain read and write. The thread record lives on the heap from start until join frees it,
   so each started thread needs exactly one join. */
struct orbcat_thread {
    pthread_t id;
    void (*body)(void*);
    void* arg;
};

static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;

void orbcat_sys_init(void) {}

static void* run(void* context) {
    orbcat_thread* thread = context;
    thread->body(thread->arg);
    return NULL;
}

orbcat_thread* orbcat_thread_start(void (*body)(void*), void* arg) {
    orbcat_thread* thread = malloc(sizeof *thread);
    if (!thread) return NULL;
    /* Filled in before pthread_create, because the new thread may read both fields at once. */
    thread->body = body;
    thread->arg = arg;
    if (pthread_create(&thread->id, NULL, run, thread) != 0) {
        free(thread);
        return NULL;
    }
    return thread;
}

void orbcat_thread_join(orbcat_thread* thread) {
    pthread_join(thread->id, NULL);
    free(thread);
}

void orbcat_lock(void) { pthread_mutex_lock(&g_lock); }
void orbcat_unlock(void) { pthread_mutex_unlock(&g_lock); }

long orbcat_read_input(void* buffer, unsigned long size) {
    for (;;) {
        ssize_t n = read(STDIN_FILENO, buffer, size);
        if (n >= 0) return (long)n;
        /* A signal that interrupts the read before any data arrives is no error, so the read is
           repeated. */
        if (errno != EINTR) return -1;
    }
}

int orbcat_write_output(const void* data, unsigned long size) {
    const char* p = data;
    while (size > 0) {
        ssize_t n = write(STDOUT_FILENO, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        /* write may take only part of the data, so the loop goes on with the remainder. */
        p += n;
        size -= (unsigned long)n;
    }
    return 1;
}
