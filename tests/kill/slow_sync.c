/* Preloaded into the game by the kill campaign: every fsync and fdatasync takes
 * QUILLORY_SYNC_DELAY_US microseconds longer (after the real call), so that a save's few durable
 * writes take long enough for a kill to land between two of them. Nothing else changes.
 * Built by the campaign: cc -shared -fPIC -O2 -o slow_sync.so slow_sync.c -ldl */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static long delay_us(void) {
    static long us = -1;
    if (us < 0) {
        const char* v = getenv("QUILLORY_SYNC_DELAY_US");
        us = v ? atol(v) : 0;
        if (us < 0) us = 0;
    }
    return us;
}

static void pause_after_sync(void) {
    long us = delay_us();
    if (us == 0) return;
    struct timespec t = {us / 1000000, (us % 1000000) * 1000};
    while (nanosleep(&t, &t) != 0) {
    }
}

int fdatasync(int fd) {
    static int (*real)(int) = 0;
    if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    int rc = real(fd);
    pause_after_sync();
    return rc;
}

int fsync(int fd) {
    static int (*real)(int) = 0;
    if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    int rc = real(fd);
    pause_after_sync();
    return rc;
}
