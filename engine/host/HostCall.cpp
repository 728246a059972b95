// Host-call lookup over JNI, with per-thread attachment to the VM.
#include "engine/host/HostCall.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

namespace eng {

namespace {

std::atomic<JavaVM*> theVM{nullptr};

// Set while a VM is on its way; a lookup then waits on the gate. Never destroyed: the thread that
// starts the VM may still open it while the process ends.
std::atomic<bool> expected{false};
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
};
Gate& gate() {
    static Gate* const g = new Gate;
    return *g;
}

void waitForExpectedVM() {
    if (!expected.load()) return;
    Gate& g = gate();
    std::unique_lock<std::mutex> lock(g.mutex);
    g.opened.wait(lock, [] { return !expected.load(); });
}

// Detaches the thread at its end when this module attached it.
struct Attachment {
    JavaVM* vm = nullptr;
    ~Attachment() {
        if (vm) vm->DetachCurrentThread();
    }
};
thread_local Attachment attachment;

}  // namespace

void HostCall::setJavaVM(JavaVM* vm) {
    Gate& g = gate();
    {
        std::lock_guard<std::mutex> lock(g.mutex);
        theVM.store(vm);
        expected.store(false);
    }
    g.opened.notify_all();
}

void HostCall::expectJavaVM() {
    Gate& g = gate();
    std::lock_guard<std::mutex> lock(g.mutex);
    expected.store(true);
}

JavaVM* HostCall::javaVM() { return theVM.load(); }

JNIEnv* HostCall::env() {
    waitForExpectedVM();
    JavaVM* vm = theVM.load();
    if (!vm) return nullptr;
    void* env = nullptr;
    const jint got = vm->GetEnv(&env, JNI_VERSION_1_6);
    if (got == JNI_OK) return static_cast<JNIEnv*>(env);
    if (got != JNI_EDETACHED) return nullptr;
    if (vm->AttachCurrentThread(&env, nullptr) != JNI_OK) return nullptr;
    attachment.vm = vm;
    return static_cast<JNIEnv*>(env);
}

bool HostCall::findStatic(HostMethod& out, const char* dottedClassName, const char* methodName,
                          const char* signature) {
    out = HostMethod{};
    if (!dottedClassName || !methodName || !signature || !*dottedClassName) return false;
    JNIEnv* env = HostCall::env();
    if (!env) return false;
    if (env->ExceptionCheck()) env->ExceptionClear();

    // FindClass wants the internal form, "com/example/Host".
    std::string internal(dottedClassName);
    for (char& c : internal)
        if (c == '.') c = '/';
    jclass cls = env->FindClass(internal.c_str());
    if (!cls) {
        env->ExceptionClear();
        return false;
    }
    jmethodID method = env->GetStaticMethodID(cls, methodName, signature);
    if (!method) {
        env->ExceptionClear();
        env->DeleteLocalRef(cls);
        return false;
    }
    out = HostMethod{env, cls, method};
    return true;
}

}  // namespace eng
