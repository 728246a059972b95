// JVM start-up and the natives of the desktop host activity.
#include "DesktopHost.h"

#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "Overlay.h"
#include "engine/base/MainQueue.h"
#include "engine/host/HostVM.h"
#include "platform/JavaText.h"
#include "platform/TradeHelper.h"

namespace desktop {

namespace {

// The host serves a few small calls (a toast, a trace line, the device id), so the VM is sized for
// that rather than for a server. Each option below was measured in the game at the board (bench/startup).
const char* const kVMOptions[] = {
    // Another JDK may not know an option below: it then starts without it rather than not at all.
    "-XX:+IgnoreUnrecognizedVMOptions",
    // A heap of a few MiB is plenty for the host's strings.
    "-Xms4m", "-Xmx32m",
    // One collector thread instead of a pool sized for the machine's cores.
    "-XX:+UseSerialGC",
    // No compiler: the calls are few and short, and the interpreter alone spares two threads and
    // some 2 MiB (the first call of a kind takes a few ms longer).
    "-Xint",
    // Map the shared class archive where it was built: relocated (the default since 17.0.x), each of
    // its pages becomes a private copy, about 6 MiB of anonymous memory.
    "-XX:+UnlockDiagnosticVMOptions", "-XX:ArchiveRelocationMode=0",
};

// The host calls these from the main thread (it is called synchronously by the game), but a host
// may also use threads of its own: everything is handed to the main thread's queue.
void JNICALL nativeToast(JNIEnv* env, jclass, jstring text, jboolean longer) {
    std::string message = javaText(env, text);
    const bool isLong = longer == JNI_TRUE;
    eng::MainQueue::instance().post([message, isLong] { Overlay::instance().showToast(message, isLong); });
}

void JNICALL nativeLoading(JNIEnv*, jclass, jboolean shown) {
    const bool busy = shown == JNI_TRUE;
    eng::MainQueue::instance().post([busy] { Overlay::instance().setBusy(busy); });
}

void JNICALL nativeClipboard(JNIEnv* env, jclass, jstring text) {
    std::string copied = javaText(env, text);
    eng::MainQueue::instance().post([copied] { SDL_SetClipboardText(copied.c_str()); });
}

// The host's first event loads the time zone and the file system's classes (some 30 ms): done
// here, on the VM's thread, instead of on the game's as a level opens.
// Called from the VM's start, before the lookups open: through the starting thread's own env.
void prepareHost(JNIEnv* env) {
    // FindClass takes the name with slashes.
    std::string internalName(AppActivityClassName);
    std::replace(internalName.begin(), internalName.end(), '.', '/');
    jclass cls = env->FindClass(internalName.c_str());
    jmethodID prepare = cls ? env->GetStaticMethodID(cls, "prepare", "()V") : nullptr;
    if (prepare) env->CallStaticVoidMethod(cls, prepare);
    if (env->ExceptionCheck()) env->ExceptionClear();
    if (cls) env->DeleteLocalRef(cls);
}

}  // namespace

void startHost(const std::string& classesDir, const std::string& dataDir, std::function<void()> ready) {
    std::vector<std::string> options = {"-Dquillory.data=" + dataDir};
    // A crash report goes to the player's data folder, not wherever the game was started from.
    if (!dataDir.empty()) options.push_back("-XX:ErrorFile=" + dataDir + "/hs_err_pid%p.log");
    options.insert(options.end(), std::begin(kVMOptions), std::end(kVMOptions));
    // The archive of the few JDK classes the host uses, made with the classes (host/CMakeLists.txt).
    const std::string archive = classesDir + "/shared-classes.jsa";
    if (::access(archive.c_str(), R_OK) == 0) options.push_back("-XX:SharedArchiveFile=" + archive);
    eng::HostVM::startInBackground({classesDir}, std::move(options),
                                   [ready = std::move(ready)](JNIEnv* env, const std::string& error) {
        if (!env) {
            std::fprintf(stderr, "note: no Java runtime (%s); toasts, sharing and links are off\n", error.c_str());
        } else {
            static const JNINativeMethod natives[] = {
                {const_cast<char*>("nativeToast"), const_cast<char*>("(Ljava/lang/String;Z)V"), reinterpret_cast<void*>(nativeToast)},
                {const_cast<char*>("nativeLoading"), const_cast<char*>("(Z)V"), reinterpret_cast<void*>(nativeLoading)},
                {const_cast<char*>("nativeClipboard"), const_cast<char*>("(Ljava/lang/String;)V"), reinterpret_cast<void*>(nativeClipboard)},
            };
            if (!eng::HostVM::registerNatives(env, AppActivityClassName, natives, 3))
                std::fprintf(stderr, "note: the desktop host class was not found; host features are off\n");
            else
                prepareHost(env);
        }
        if (ready) ready();
    });
}

void finishHostStart() { eng::HostVM::waitForStart(); }

}  // namespace desktop
