// The page's system log is the browser's console: the C library's would open a socket to
// /dev/log, which a page cannot reach, and would bring the emulation of sockets into the
// program's script (about 10 KB of it). A line goes out as "<ident>: <text>", where the text is
// the format itself, or its one string argument for "%s" (the game's only use): no formatting
// code is needed before the first frame.
#include <emscripten.h>
#include <syslog.h>

#include <cstdarg>
#include <cstring>

namespace {

const char* logIdent = "";

EM_JS(void, quillory_console_debug, (const char* ident, const char* text), {
    console.debug(UTF8ToString(ident) + ": " + UTF8ToString(text));
});

}  // namespace

extern "C" {

void openlog(const char* ident, int, int) { logIdent = ident ? ident : ""; }

void syslog(int, const char* format, ...) {
    if (!format) return;
    const char* text = format;
    va_list args;
    va_start(args, format);
    if (std::strcmp(format, "%s") == 0) text = va_arg(args, const char*);
    va_end(args);
    quillory_console_debug(logIdent, text ? text : "");
}

void closelog(void) { logIdent = ""; }

}  // extern "C"
