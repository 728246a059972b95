// The page has no system log: the C library's would open a socket to /dev/log, which a page
// cannot reach (a message sent there was lost all the same), and would bring the emulation of
// sockets into the program's script, about 10 KB of it. What the game sends there goes nowhere.
#include <syslog.h>

extern "C" {

void openlog(const char*, int, int) {}

void syslog(int, const char*, ...) {}

void closelog(void) {}

}  // extern "C"
