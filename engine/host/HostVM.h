// The desktop's own Java VM, loaded from an installed Java runtime.
#pragma once

#include <jni.h>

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
    // to HostCall::setJavaVM. Only one VM can exist in a process: a later call returns the first VM
    // whatever its arguments. Returns null, with the reason in *error when error is not null, when
    // no Java runtime is found or the VM cannot be created.
    static JavaVM* start(const std::vector<std::string>& classPath, std::string* error,
                         const std::vector<std::string>& options = {});
    // The VM started by start(), or null.
    static JavaVM* running();
    // Registers native methods on the class named in dotted form, from the calling thread's
    // environment. Returns false (and clears the Java exception) when there is no VM or the class
    // or one of the methods is not found.
    static bool registerNatives(const char* dottedClassName, const JNINativeMethod* methods, int count);
    // Removes the class's registered native methods, so that calling them raises
    // UnsatisfiedLinkError again. Returns false when there is no VM or the class is not found.
    static bool unregisterNatives(const char* dottedClassName);
};

}  // namespace eng
