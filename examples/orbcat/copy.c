/*
 * The two-way copy. A second thread reads standard input and sends it; the
 * main thread receives and writes standard output. orbnet lets one thread
 * send while another receives on the same connection, but the connection
 * may only be closed once neither uses it, so the main thread closes it
 * only after the input thread has ended.
 *
 * orbnet has no half-close: the peer learns that the input has ended only
 * when the connection is closed. So the copy goes on until both directions
 * are done: the input has ended (all of it sent) and the peer has closed
 * its side. -q bounds the wait for the peer after the end of the input.
 * When the peer closes first, the rest of the input is still sent, since
 * the peer may only have stopped sending.
 */
#include <stdlib.h>
#include <time.h>

#include "orbcat.h"
#include "sys.h"

#define CHUNK 32768
/* The receive limit of one call: how often the main thread looks at what
 * the input thread has done. */
#define SLICE_SECONDS 1

/* Shared by both threads, under orbcat_lock. */
typedef struct {
    OrbNetHandle connection;
    int input_ended;   /* all input read and sent */
    int input_failed;  /* reading standard input failed */
    int send_failed;   /* the connection took no more input */
} copy_state;

static void send_input(void* context) {
    copy_state* state = context;
    static char buffer[CHUNK]; /* one input thread per process */
    for (;;) {
        const long n = orbcat_read_input(buffer, sizeof buffer);
        if (n > 0 && OrbNetSendBuffer(state->connection, buffer, (unsigned)n, 0) == (int)n) continue;
        orbcat_lock();
        if (n == 0)
            state->input_ended = 1;
        else if (n < 0)
            state->input_failed = 1;
        else
            state->send_failed = 1;
        orbcat_unlock();
        return;
    }
}

/* Copies the connection to standard output until the peer closes, the
 * input side fails, or -q has passed since the end of the input. */
static void receive_output(copy_state* state, int quit_seconds) {
    char buffer[CHUNK];
    time_t input_end = 0;
    for (;;) {
        int ended, failed;
        const int n = OrbNetRecv(state->connection, buffer, sizeof buffer, SLICE_SECONDS);
        /* -1: the peer closed (or the connection broke, which orbnet does not
         * tell apart); -2: a quiet slice. */
        if (n == -1) return;
        if (n > 0 && !orbcat_write_output(buffer, (unsigned long)n)) {
            /* The input thread may be blocked on the input for good: end the
             * process here, which also closes the connection. */
            orbcat_fail("cannot write to standard output");
            exit(1);
        }
        orbcat_lock();
        ended = state->input_ended;
        failed = state->input_failed || state->send_failed;
        orbcat_unlock();
        if (failed) return;
        if (ended && quit_seconds >= 0) {
            if (!input_end) input_end = time(NULL);
            if (difftime(time(NULL), input_end) >= quit_seconds) return;
        }
    }
}

int orbcat_copy(OrbNetHandle connection, int quit_seconds) {
    copy_state state = {0};
    orbcat_thread* input;

    state.connection = connection;
    input = orbcat_thread_start(send_input, &state);
    if (!input) return orbcat_fail("cannot start the thread for standard input");
    receive_output(&state, quit_seconds);
    orbcat_thread_join(input); /* ends with the input, or when it cannot be sent */

    if (state.input_failed) return orbcat_fail("cannot read standard input");
    /* Whether the peer closed or the connection broke, orbnet reports the
     * same; either way some input was not delivered. */
    if (state.send_failed) return orbcat_fail("the connection ended before all input was sent");
    return 0;
}
