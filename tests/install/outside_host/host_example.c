/* A complete Vornix host in C: it answers the liveness call with 42,
 * prints every message it is given, and runs until SIGINT or SIGTERM.
 *
 *   cc host_example.c $(pkg-config --cflags --libs vornix) -pthread
 */
#define _POSIX_C_SOURCE 200809L
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdbool.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <vornix.h>

/* The callbacks run on the library's connection threads, several at once:
 * they must be thread safe.  The message lives only during the call. */
static int32_t on_hello(void) { return 42; }

static int32_t on_add(sKOVAMessage *message) {
    if (message == NULL) return 2;
    /* flockfile keeps the line whole when several threads print at once. */
    flockfile(stdout);
    printf("add %u priority %d link %s\n", (unsigned)message->nId, (int)message->ePriority,
           message->pcLink);
    fflush(stdout);
    funlockfile(stdout);
    return 0;
}

static int32_t on_remove(uint32_t id) { return id == 0 ? 1 : 0; }

static int32_t on_remove_all(void) { return 0; }

static atomic_bool listen_returned;

static void *run_listen(void *status) {
    *(int32_t *)status = Listen(); /* blocks until Stop */
    atomic_store(&listen_returned, true);
    kill(getpid(), SIGTERM); /* wake main if Listen ended by itself */
    return NULL;
}

int main(void) {
    /* Block the stop signals in every thread (the library's threads inherit
     * the mask) and take them with sigwait: Stop must not be called from a
     * signal handler. */
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, NULL);

    /* Init reads Vornix.ini beside the library and binds the port. */
    int32_t status = Init(on_hello, on_add, on_remove, on_remove_all);
    if (status != VORNIX_OK) {
        fprintf(stderr, "Init failed: %d\n", (int)status);
        return 1;
    }
    printf("listening on port %d\n", (int)GetPortNumber());
    fflush(stdout);

    int32_t listen_status = VORNIX_LISTENING_ERROR;
    pthread_t listener;
    if (pthread_create(&listener, NULL, run_listen, &listen_status) != 0) return 1;

    int received;
    sigwait(&stop_signals, &received);
    /* Stop from a normal thread.  A Stop made before Listen has started its
     * loop is lost (Listen clears it when it starts): repeat until it ends. */
    const struct timespec pause = {0, 200 * 1000 * 1000};
    while (!atomic_load(&listen_returned)) {
        Stop();
        nanosleep(&pause, NULL);
    }
    pthread_join(listener, NULL);
    printf("Listen returned %d\n", (int)listen_status);
    return listen_status == VORNIX_OK ? 0 : 1;
}
