// Test entry point: no display, no sound card, every test on the same footing.
#include <gtest/gtest.h>

#include <cstdlib>

// Read by LeakSanitizer in the sanitizer build (unused otherwise). OpenSSL, set up by libcurl on
// the HTTP transfer thread, keeps that thread's error state in thread-specific data the
// sanitizer does not scan: it is the library's, not a leak of the game's or the engine's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcrypto.so\n"; }

int main(int argc, char** argv) {
    // Tests never open a window or a sound device.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
