// ALSA's error handler replaced by a silent one, in the library SDL's ALSA backend opens.
#include "engine/audio/AlsaMessages.h"

#include "engine/base/SharedLibrary.h"

namespace eng {

namespace {

// alsa-lib's snd_lib_error_handler_t: the source file, line, function, error number, then a
// printf format and its arguments.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
using SetAlsaErrorHandler = int(AlsaErrorHandler);

void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void quietAlsaMessages() {
    static const bool done = [] {
        // The file name SDL opens; the library stays loaded, so the handler holds for SDL's copy.
        static SharedLibrary alsa("libasound.so.2");
        SetAlsaErrorHandler* setHandler = nullptr;
        if (alsa.bind(setHandler, "snd_lib_error_set_handler")) setHandler(&ignoreAlsaMessage);
        return true;
    }();
    (void)done;
}

}  // namespace eng
