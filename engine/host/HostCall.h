// The host-call lookup: static methods of the host's Java classes, found through JNI.
#pragma once

#include "engine/host/HostVM.h"  // the desktop's own VM comes with the lookup

#include <jni.h>

namespace eng {

// A static method found by HostCall::findStatic. The caller owns `cls`, a local reference, and
// deletes it with env->DeleteLocalRef when done.
struct HostMethod {
    JNIEnv* env = nullptr;
    jclass cls = nullptr;
    jmethodID method = nullptr;
};

// Finds static methods of Java classes in the process's Java VM. Without a VM (no Java runtime
// on the desktop, or none handed over yet) every lookup fails. Safe from any thread.
class HostCall {
public:
    // Sets the VM used by every lookup; null forgets it. Either ends a wait begun by expectJavaVM.
    static void setJavaVM(JavaVM* vm);
    // Announces a VM that another thread is starting: from now until the next setJavaVM (with
    // the VM, or null when the start failed), env() and every lookup wait for it instead of
    // failing, so that a host call made early is not lost.
    static void expectJavaVM();
    // The VM set last, or null; does not wait.
    static JavaVM* javaVM();
    // The calling thread's JNI environment, attaching the thread to the VM when needed (it is
    // detached again when the thread ends); null without a VM or when attaching fails. Waits
    // while a VM is expected.
    static JNIEnv* env();
    // Looks up the static method by class name in dotted form ("com.example.Host"), method name
    // and JNI signature, and fills `out` with the environment, a local class reference and the
    // method id. Returns false, with `out` left empty, when there is no VM, an argument is null or
    // the class or method is not found; it then clears the pending Java exception and has deleted
    // what it found, so nothing is left to release. An exception left pending by an earlier call
    // is cleared first, since JNI cannot be used while one is pending.
    static bool findStatic(HostMethod& out, const char* dottedClassName, const char* methodName,
                           const char* signature);
};

}  // namespace eng
