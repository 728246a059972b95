// Helpers for the host-lookup tests: the process's test VM and small JNI conveniences.
#pragma once

#include "engine/host/HostCall.h"
#include "engine/host/HostVM.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace qtest {

// A file in /tmp named after this process, as it stood at one moment: absent, or which file it was.
struct TmpTrace {
    std::string path;
    bool present = false;
    ino_t inode = 0;
    timespec changed{};

    static TmpTrace of(const std::string& path) {
        TmpTrace trace{path};
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) {
            trace.present = true;
            trace.inode = st.st_ino;
            trace.changed = st.st_ctim;
        }
        return trace;
    }
    bool sameAs(const TmpTrace& other) const {
        return present == other.present && inode == other.inode && changed.tv_sec == other.changed.tv_sec &&
               changed.tv_nsec == other.changed.tv_nsec;
    }
};

// The statistics file and attach socket a JVM would make for this process. Another process that
// once had the same id may have left either behind, so what counts is whether they change.
inline std::vector<TmpTrace> vmTmpTraces() {
    const passwd* user = ::getpwuid(::geteuid());
    const std::string pid = std::to_string(::getpid());
    std::vector<TmpTrace> traces;
    if (user) traces.push_back(TmpTrace::of("/tmp/hsperfdata_" + std::string(user->pw_name) + "/" + pid));
    traces.push_back(TmpTrace::of("/tmp/.java_pid" + pid));
    return traces;
}

// How those two files stood just before the test VM started.
inline std::vector<TmpTrace>& tmpTracesBeforeVM() {
    static std::vector<TmpTrace> traces;
    return traces;
}

// The VM of this test program, started once with the recording host and the desktop host on its
// class path; null (with a test failure) when no Java runtime is installed.
inline JavaVM* testVM() {
    static JavaVM* vm = [] {
        std::string error;
        tmpTracesBeforeVM() = vmTmpTraces();
        JavaVM* started = eng::HostVM::start({QUILLORY_TEST_HOST_CLASSES, QUILLORY_HOST_CLASSES}, &error, {"-Xcheck:jni"});
        if (!started) ADD_FAILURE() << "no Java VM: " << error;
        return started;
    }();
    return vm;
}

// A Java string made from UTF-8, deleted at the end of the scope; null text gives a null string.
class JString {
public:
    JString(JNIEnv* env, const char* text) : env_(env), s_(text ? env->NewStringUTF(text) : nullptr) {}
    ~JString() {
        if (s_) env_->DeleteLocalRef(s_);
    }
    JString(const JString&) = delete;
    JString& operator=(const JString&) = delete;
    jstring get() const { return s_; }

private:
    JNIEnv* env_;
    jstring s_;
};

// The UTF-8 text of a Java string that a call just returned; "<null>" for a null one and
// "<threw>" when the call threw. Deletes the local reference.
inline std::string take(JNIEnv* env, jobject object) {
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return "<threw>";
    }
    if (!object) return "<null>";
    auto s = static_cast<jstring>(object);
    const char* chars = env->GetStringUTFChars(s, nullptr);
    std::string text = chars ? chars : "";
    if (chars) env->ReleaseStringUTFChars(s, chars);
    env->DeleteLocalRef(s);
    return text;
}

// Calls a static String method without arguments; "<missing>" when it cannot be found.
inline std::string callText(const char* cls, const char* method) {
    eng::HostMethod m;
    if (!eng::HostCall::findStatic(m, cls, method, "()Ljava/lang/String;")) return "<missing>";
    const std::string text = take(m.env, m.env->CallStaticObjectMethod(m.cls, m.method));
    m.env->DeleteLocalRef(m.cls);
    return text;
}

// Sets (or, with null, clears) a Java system property.
inline void setProperty(const char* name, const char* value) {
    eng::HostMethod m;
    const bool set = value != nullptr;
    ASSERT_TRUE(eng::HostCall::findStatic(m, "java.lang.System", set ? "setProperty" : "clearProperty",
                                          set ? "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;"
                                              : "(Ljava/lang/String;)Ljava/lang/String;"));
    JString key(m.env, name), text(m.env, value);
    jobject old = set ? m.env->CallStaticObjectMethod(m.cls, m.method, key.get(), text.get())
                      : m.env->CallStaticObjectMethod(m.cls, m.method, key.get());
    EXPECT_FALSE(m.env->ExceptionCheck());
    if (old) m.env->DeleteLocalRef(old);
    m.env->DeleteLocalRef(m.cls);
}

}  // namespace qtest
