// Host-call lookup over JNI, with per-thread attachment to the VM.
#include "engine/host/HostCall.h"

#include <atomic>
#include <string>

namespace eng {

namespace {

std::atomic<JavaVM*> theVM{nullptr};

// Detaches the thread at its end when this module attached it.
struct Attachment {
    JavaVM* vm = nullptr;
    ~Attachment() {
        if (vm) vm->DetachCurrentThread();
    }
};
thread_local Attachment attachment;

}  // namespace

void HostCall::setJavaVM(JavaVM* vm) { theVM.store(vm); }

JavaVM* HostCall::javaVM() { return theVM.load(); }

JNIEnv* HostCall::env() {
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
