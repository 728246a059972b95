// Helpers for the host-lookup tests: the process's test VM and small JNI conveniences.
#pragma once

#include "engine/host/HostCall.h"
#include "engine/host/HostVM.h"

#include <gtest/gtest.h>

#include <string>

namespace qtest {

// The VM of this test program, started once with the recording host and the desktop host on its
// class path; null (with a test failure) when no Java runtime is installed.
inline JavaVM* testVM() {
    static JavaVM* vm = [] {
        std::string error;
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
