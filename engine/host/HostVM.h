// The desktop's own Java VM, loaded from an installed Java runtime.
#pragma once

#include <jni.h>

#include <functional>
#include <string>
#include <vector>

namespace eng {

// Starts a Java VM inside the process, for the desktop launcher and the tests; on a phone the VM
// comes from the host instead. The VM is never destroyed: it lives until the process ends.
class HostVM {
public:
    // Loads libjvm.so with dlopen from $JAVA_HOME/lib/server, else from
    // /usr/lib/jvm/java-17-openjdk-amd64, else from /usr/lib/jvm/default-java, creates a VM with
    // the given class path (joined with ':') and extra options such as "-Dname=value", and hands it
    // to HostCall::setJavaVM. The VM always runs with -Xrs, -XX:-UsePerfData and
    // -XX:+DisableAttachMechanism: it serves this process alone, with no statistics file or attach
    // socket in /tmp. Only one VM can exist in a process: a later call returns the first VM
    // whatever its arguments. Returns null, with the reason in *error when error is not null, when
    // no Java runtime is found or the VM cannot be created. A start of startInBackground under way
    // is waited for first.
    static JavaVM* start(const std::vector<std::string>& classPath, std::string* error,
                         const std::vector<std::string>& options = {});
    // Called once a background start has ended, on the thread that made the VM, before anyone
    // else may use it: `env` is that thread's environment, or null (with the reason in `error`)
    // when there is no VM. It must use this env and not HostCall, whose lookups are still waiting.
    using Started = std::function<void(JNIEnv* env, const std::string& error)>;
    // Starts the VM as start() does, but on a thread of its own, and returns at once: from now on
    // HostCall's lookups on every other thread wait until the VM is there and `started` has run
    // (then they find it), or until the start has failed (then they fail). The thread detaches
    // from the VM and ends after `started`. A second call waits for the first thread's end and
    // then hands the same VM to its own `started`.
    static void startInBackground(std::vector<std::string> classPath, std::vector<std::string> options,
                                  Started started);
    // Waits until the start of startInBackground has ended (at once when there is none, or when
    // asked from its own preparation); returns the VM, or null when there is none.
    static JavaVM* waitForStart();
    // The VM started by start() or startInBackground(), or null; waits while one is being made.
    static JavaVM* running();
    // Registers native methods on the class named in dotted form, from the calling thread's
    // environment. Returns false (and clears the Java exception) when there is no VM or the class
    // or one of the methods is not found.
    static bool registerNatives(const char* dottedClassName, const JNINativeMethod* methods, int count);
    // The same with the given environment (that of the calling thread), for a Started hook.
    static bool registerNatives(JNIEnv* env, const char* dottedClassName, const JNINativeMethod* methods,
                                int count);
    // Removes the class's registered native methods, so that calling them raises
    // UnsatisfiedLinkError again. Returns false when there is no VM or the class is not found.
    static bool unregisterNatives(const char* dottedClassName);
};

}  // namespace eng
