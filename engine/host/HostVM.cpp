// Loading the Java runtime with dlopen and creating the process's one VM.
#include "engine/host/HostVM.h"

#include "engine/host/HostCall.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

namespace eng {

namespace {

using CreateJavaVM = jint (*)(JavaVM**, void**, void*);
using CreatedJavaVMs = jint (*)(JavaVM**, jsize, jsize*);

std::mutex startMutex;
JavaVM* startedVM = nullptr;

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

}  // namespace

JavaVM* HostVM::start(const std::vector<std::string>& classPath, std::string* error,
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
        HostCall::setJavaVM(existing);
        return existing;
    }

    std::string path = "-Djava.class.path=";
    for (std::size_t i = 0; i < classPath.size(); ++i) path += (i ? ":" : "") + classPath[i];
    std::vector<std::string> texts{path, "-Xrs"};  // -Xrs: the launcher keeps its own signal handling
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
    HostCall::setJavaVM(vm);
    return vm;
}

JavaVM* HostVM::running() {
    std::lock_guard<std::mutex> lock(startMutex);
    return startedVM;
}

bool HostVM::registerNatives(const char* dottedClassName, const JNINativeMethod* methods, int count) {
    JNIEnv* env = HostCall::env();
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
