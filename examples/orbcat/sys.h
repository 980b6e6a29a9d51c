/*
 * The little orbcat needs from the system besides orbnet: a second thread
 * for standard input, one lock, and unbuffered standard input and output.
 * sys_posix.c and sys_win.c implement it.
 */
#ifndef ORBCAT_SYS_H
#define ORBCAT_SYS_H

/* Called once before anything else below. */
void orbcat_sys_init(void);

typedef struct orbcat_thread orbcat_thread;

/* Runs body(arg) on a new thread; null when no thread could be made. */
orbcat_thread* orbcat_thread_start(void (*body)(void*), void* arg);
/* Waits until the thread's body has returned and releases the thread. */
void orbcat_thread_join(orbcat_thread* thread);

/* The one lock that guards what the two threads share. */
void orbcat_lock(void);
void orbcat_unlock(void);

/* One read of standard input, returning as soon as some bytes are there:
 * the byte count, 0 at the end of the input, -1 on an error. */
long orbcat_read_input(void* buffer, unsigned long size);
/* Writes all bytes to standard output: 1, or 0 on an error. */
int orbcat_write_output(const void* data, unsigned long size);

#endif
