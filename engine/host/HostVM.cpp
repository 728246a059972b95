// Loading the Java runtime with dlopen and creating the process's one VM.
#include "engine/host/HostVM.h"

#include "engine/host/HostCall.h"

#include <dlfcn.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace eng {

namespace {

using CreateJavaVM = jint (*)(JavaVM**, void**, void*);
using CreatedJavaVMs = jint (*)(JavaVM**, jsize, jsize*);

std::mutex startMutex;
JavaVM* startedVM = nullptr;

// The start of startInBackground. Never destroyed, so that a process ending while the VM is still
// being made does not end in std::terminate. Nobody joins the thread while holding the mutex
// before it has ended its work, since its preparation may ask for the VM too.
struct Starter {
    std::mutex mutex;
    std::condition_variable ended;
    std::thread thread;
    std::thread::id starting;  // the thread doing the start under way, if any
    bool underWay = false;
};
Starter& starter() {
    static Starter* const s = new Starter;
    return *s;
}

std::vector<std::string> runtimeCandidates() {
    std::vector<std::string> found;
    if (const char* home = std::getenv("JAVA_HOME"); home && *home)
        found.push_back(std::string(home) + "/lib/server/libjvm.so");
    found.push_back("/usr/lib/jvm/java-17-openjdk-amd64/lib/server/libjvm.so");
    found.push_back("/usr/lib/jvm/default-java/lib/server/libjvm.so");
    return found;
}

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

jclass findClass(JNIEnv* env, const char* dottedClassName) {
    std::string internal(dottedClassName);
    for (char& c : internal)
        if (c == '.') c = '/';
    jclass cls = env->FindClass(internal.c_str());
    if (!cls) env->ExceptionClear();
    return cls;
}

// Makes the process's VM, or finds the one already made; does not hand it to HostCall.
JavaVM* createVM(const std::vector<std::string>& classPath, std::string* error,
                 const std::vector<std::string>& options) {
    std::lock_guard<std::mutex> lock(startMutex);
    if (startedVM) return startedVM;

    void* library = nullptr;
    std::string tried;
    for (const std::string& path : runtimeCandidates()) {
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (library) break;
        tried += (tried.empty() ? "" : ", ") + path;
    }
    if (!library) {
        setError(error, "no Java runtime found (tried " + tried + ")");
        return nullptr;
    }
    auto create = reinterpret_cast<CreateJavaVM>(dlsym(library, "JNI_CreateJavaVM"));
    auto created = reinterpret_cast<CreatedJavaVMs>(dlsym(library, "JNI_GetCreatedJavaVMs"));
    if (!create || !created) {
        setError(error, "the Java runtime lacks JNI_CreateJavaVM");
        return nullptr;
    }
    // A VM made by someone else in this process is the one to use: there can be only one.
    JavaVM* existing = nullptr;
    jsize count = 0;
    if (created(&existing, 1, &count) == JNI_OK && count > 0) {
        startedVM = existing;
        return existing;
    }

    std::string path = "-Djava.class.path=";
    for (std::size_t i = 0; i < classPath.size(); ++i) path += (i ? ":" : "") + classPath[i];
    std::vector<std::string> texts{
        path,
        // The launcher keeps its own signal handling.
        "-Xrs",
        // The VM serves this process alone: no statistics file in /tmp for every start, and no
        // attach socket there with its own thread (with -Xrs the VM would open one at start).
        "-XX:-UsePerfData",
        "-XX:+DisableAttachMechanism",
    };
    texts.insert(texts.end(), options.begin(), options.end());
    std::vector<JavaVMOption> vmOptions(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        vmOptions[i].optionString = texts[i].data();
        vmOptions[i].extraInfo = nullptr;
    }
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(vmOptions.size());
    args.options = vmOptions.data();
    args.ignoreUnrecognized = JNI_FALSE;

    JavaVM* vm = nullptr;
    void* env = nullptr;
    const jint rc = create(&vm, &env, &args);
    if (rc != JNI_OK || !vm) {
        setError(error, "JNI_CreateJavaVM failed with code " + std::to_string(rc));
        return nullptr;
    }
    startedVM = vm;
    return vm;
}

// The body of the background start: make the VM, let the caller prepare it, then open the
// lookups and leave the VM.
void startHere(const std::vector<std::string>& classPath, const std::vector<std::string>& options,
               const HostVM::Started& started) {
    std::string error;
    JavaVM* vm = createVM(classPath, &error, options);
    JNIEnv* env = nullptr;
    if (vm) {
        // The thread that made the VM is attached already; one that found it must attach.
        void* found = nullptr;
        jint got = vm->GetEnv(&found, JNI_VERSION_1_6);
        if (got == JNI_EDETACHED) got = vm->AttachCurrentThread(&found, nullptr);
        if (got == JNI_OK) env = static_cast<JNIEnv*>(found);
        else error = "cannot attach to the Java VM";
    }
    if (started) started(env, error);
    if (env && env->ExceptionCheck()) env->ExceptionClear();
    HostCall::setJavaVM(vm);
    // An attached thread must not end without detaching.
    if (env) vm->DetachCurrentThread();
}

// Waits, with the lock held, until no start is under way, unless the caller is the one doing it;
// returns whether it is.
bool waitForOtherStart(Starter& s, std::unique_lock<std::mutex>& lock) {
    if (s.underWay && s.starting == std::this_thread::get_id()) return true;
    s.ended.wait(lock, [&s] { return !s.underWay; });
    // The thread has done its work and only ends now: joining it cannot hold anyone up.
    if (s.thread.joinable()) s.thread.join();
    return false;
}

void endStart(Starter& s) {
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.underWay = false;
        s.starting = std::thread::id();
    }
    s.ended.notify_all();
}

}  // namespace

JavaVM* HostVM::start(const std::vector<std::string>& classPath, std::string* error,
                      const std::vector<std::string>& options) {
    // A background start ends first, so that its preparation comes before any use; asked from
    // within that preparation, the VM is handed out without opening the lookups early.
    Starter& s = starter();
    std::unique_lock<std::mutex> lock(s.mutex);
    const bool fromThePreparation = waitForOtherStart(s, lock);
    lock.unlock();
    JavaVM* vm = createVM(classPath, error, options);
    if (vm && !fromThePreparation) HostCall::setJavaVM(vm);
    return vm;
}

void HostVM::startInBackground(std::vector<std::string> classPath, std::vector<std::string> options,
                               Started started) {
    Starter& s = starter();
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        if (waitForOtherStart(s, lock)) {
            // Asked from the preparation of the start under way, whose thread has the VM already.
            lock.unlock();
            JavaVM* vm = running();
            void* env = nullptr;
            const bool attached = vm && vm->GetEnv(&env, JNI_VERSION_1_6) == JNI_OK;
            if (started) started(attached ? static_cast<JNIEnv*>(env) : nullptr, attached ? "" : "no Java VM");
            return;
        }
        s.underWay = true;
        HostCall::expectJavaVM();
        try {
            s.thread = std::thread([&s, classPath, options, started] {
                startHere(classPath, options, started);
                endStart(s);
            });
            s.starting = s.thread.get_id();
            return;
        } catch (const std::system_error&) {
            s.starting = std::this_thread::get_id();
        }
    }
    // No thread to be had: start here rather than leave the lookups waiting.
    startHere(classPath, options, started);
    endStart(s);
}

JavaVM* HostVM::waitForStart() {
    Starter& s = starter();
    std::unique_lock<std::mutex> lock(s.mutex);
    waitForOtherStart(s, lock);
    lock.unlock();
    return running();
}

JavaVM* HostVM::running() {
    std::lock_guard<std::mutex> lock(startMutex);
    return startedVM;
}

bool HostVM::registerNatives(const char* dottedClassName, const JNINativeMethod* methods, int count) {
    return registerNatives(HostCall::env(), dottedClassName, methods, count);
}

bool HostVM::registerNatives(JNIEnv* env, const char* dottedClassName, const JNINativeMethod* methods,
                             int count) {
    if (!env || !dottedClassName || (!methods && count > 0) || count < 0) return false;
    if (env->ExceptionCheck()) env->ExceptionClear();
    jclass cls = findClass(env, dottedClassName);
    if (!cls) return false;
    const bool ok = env->RegisterNatives(cls, methods, count) == JNI_OK;
    if (!ok) env->ExceptionClear();
    env->DeleteLocalRef(cls);
    return ok;
}

bool HostVM::unregisterNatives(const char* dottedClassName) {
    JNIEnv* env = HostCall::env();
    if (!env || !dottedClassName) return false;
    if (env->ExceptionCheck()) env->ExceptionClear();
    jclass cls = findClass(env, dottedClassName);
    if (!cls) return false;
    const bool ok = env->UnregisterNatives(cls) == JNI_OK;
    env->DeleteLocalRef(cls);
    return ok;
}

}  // namespace eng
