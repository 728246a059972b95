// The host-call lookup against a real JVM and the recording host class qtest.Recorder.
#include "HostCallJava.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using eng::HostCall;
using eng::HostMethod;
using qtest::JString;

// Drives the method lookup and the registering of natives in one live JVM, then checks both the
// results handed back and what the Java side saw. A typical test finds a static method, calls it
// through the env, class and method it was given, deletes the class reference and reads the
// recorder's log back through its take method. The VM and that log outlive a single test, so the
// fixture drains the log first, and a test that changes the VM setting must put it back.
constexpr const char* kRecorder = "qtest.Recorder";

class HostCallTest : public ::testing::Test {
protected:
    // A fatal assertion here keeps the test body from running, so the bodies can use vm and env
    // without checking them for null.
    void SetUp() override {
        vm = qtest::testVM();
        ASSERT_NE(vm, nullptr);
        env = HostCall::env();
        ASSERT_NE(env, nullptr);
        // The answer is dropped on purpose: the call is made to empty the log. Tests compare the
        // whole log, so a line left by an earlier test would break them.
        qtest::callText(kRecorder, "take");
    }
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
};

TEST_F(HostCallTest, TheVMIsStartedOnceAndHandedToTheLookup) {
    std::string error;
    // Another class path and option must not matter once a VM runs: start hands back the existing
    // one.
    EXPECT_EQ(eng::HostVM::start({"/nowhere"}, &error, {"-Dsomething=else"}), vm);
    EXPECT_EQ(eng::HostVM::running(), vm);
    EXPECT_EQ(HostCall::javaVM(), vm);
    EXPECT_EQ(HostCall::env(), env);
}

TEST_F(HostCallTest, AFoundMethodIsCalledWithTextAndFlagArguments) {
    HostMethod m;
    ASSERT_TRUE(HostCall::findStatic(m, kRecorder, "textFlag", "(Ljava/lang/String;Z)V"));
    EXPECT_EQ(m.env, env);
    ASSERT_NE(m.cls, nullptr);
    ASSERT_NE(m.method, nullptr);
    {
        // The third text holds two-byte and three-byte UTF-8 characters, which shows that text
        // beyond ASCII survives the trip to Java and back. The inner block ends the strings' local
        // references before the class reference is deleted.
        JString first(m.env, "Network Error !"), second(m.env, "Auto-saved"), third(m.env, "\xc3\xa9t\xc3\xa9 \xe2\x98\x85");
        m.env->CallStaticVoidMethod(m.cls, m.method, first.get(), JNI_TRUE);
        EXPECT_FALSE(m.env->ExceptionCheck());
        m.env->CallStaticVoidMethod(m.cls, m.method, second.get(), JNI_FALSE);
        EXPECT_FALSE(m.env->ExceptionCheck());
        m.env->CallStaticVoidMethod(m.cls, m.method, third.get(), JNI_TRUE);
        EXPECT_FALSE(m.env->ExceptionCheck());
    }
    // A successful lookup leaves the caller owning a local reference to the class, so each one
    // found here is deleted after its last use.
    m.env->DeleteLocalRef(m.cls);

    HostMethod two;
    ASSERT_TRUE(HostCall::findStatic(two, kRecorder, "twoTexts", "(Ljava/lang/String;Ljava/lang/String;)V"));
    {
        JString message(two.env, "Can you beat me with 1200 score ?"), link(two.env, "https://example.com/app");
        two.env->CallStaticVoidMethod(two.cls, two.method, message.get(), link.get());
        EXPECT_FALSE(two.env->ExceptionCheck());
    }
    two.env->DeleteLocalRef(two.cls);

    HostMethod flag;
    ASSERT_TRUE(HostCall::findStatic(flag, kRecorder, "flag", "(Z)V"));
    flag.env->CallStaticVoidMethod(flag.cls, flag.method, JNI_FALSE);
    EXPECT_FALSE(flag.env->ExceptionCheck());
    flag.env->DeleteLocalRef(flag.cls);

    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_EQ(qtest::callText(kRecorder, "name"), "recorder");
    // The log lists the calls in the order they were made, one per line with no newline at the
    // end. The call to name just before adds no line.
    EXPECT_EQ(qtest::callText(kRecorder, "take"),
              "textFlag \"Network Error !\" true\n"
              "textFlag \"Auto-saved\" false\n"
              "textFlag \"\xc3\xa9t\xc3\xa9 \xe2\x98\x85\" true\n"
              "twoTexts \"Can you beat me with 1200 score ?\" \"https://example.com/app\"\n"
              "flag false");
}

TEST_F(HostCallTest, AnEmptyTextArrivesAsAnEmptyStringNotAsNull) {
    HostMethod m;
    ASSERT_TRUE(HostCall::findStatic(m, kRecorder, "text", "(Ljava/lang/String;)V"));
    {
        JString empty(m.env, "");
        ASSERT_NE(empty.get(), nullptr);
        m.env->CallStaticVoidMethod(m.cls, m.method, empty.get());
        EXPECT_FALSE(m.env->ExceptionCheck());
        // A null reference is logged as a bare null without quotes, so the log tells it apart from
        // an empty text.
        m.env->CallStaticVoidMethod(m.cls, m.method, nullptr);
        EXPECT_FALSE(m.env->ExceptionCheck());
    }
    m.env->DeleteLocalRef(m.cls);
    EXPECT_EQ(qtest::callText(kRecorder, "take"), "text \"\"\ntext null");
}

TEST_F(HostCallTest, AFailedLookupLeavesNothingPendingAndNothingToRelease) {
    struct Case {
        const char* what;
        const char* cls;
        const char* method;
        const char* signature;
    };
    // The return type is part of a JNI signature, so asking for name with "()V" fails even though
    // callText finds the same method as returning a String.
    const std::vector<Case> cases = {
        {"missing class", "qtest.NoSuchRecorder", "text", "(Ljava/lang/String;)V"},
        {"missing host class", "com.velmora.quillory.NoActivity", "showToast", "(Ljava/lang/String;Z)V"},
        {"missing method", kRecorder, "noSuchMethod", "(Ljava/lang/String;)V"},
        {"wrong signature", kRecorder, "text", "(Ljava/lang/String;Z)V"},
        {"wrong return type", kRecorder, "name", "()V"},
        {"malformed signature", kRecorder, "text", "(Ljava/lang/String"},
        {"instance method", kRecorder, "notStatic", "()V"},
        {"malformed class name", "qtest..Recorder", "text", "(Ljava/lang/String;)V"},
        {"slashes and dots", "qtest/Recorder.", "text", "(Ljava/lang/String;)V"},
        {"empty class name", "", "text", "(Ljava/lang/String;)V"},
        {"null class name", nullptr, "text", "(Ljava/lang/String;)V"},
        {"null method name", kRecorder, nullptr, "(Ljava/lang/String;)V"},
        {"null signature", kRecorder, "text", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fields start out non-null so that the checks below prove a failed lookup resets
        // them. The made-up pointers must never be used as real references.
        HostMethod m{env, reinterpret_cast<jclass>(0x1), reinterpret_cast<jmethodID>(0x1)};
        EXPECT_FALSE(HostCall::findStatic(m, c.cls, c.method, c.signature));
        EXPECT_EQ(m.env, nullptr);
        EXPECT_EQ(m.cls, nullptr);
        EXPECT_EQ(m.method, nullptr);
        // JNI reports a missing class or method by leaving a Java exception pending, so the lookup
        // has to clear it before returning false.
        EXPECT_FALSE(env->ExceptionCheck());
    }
    // The next lookup works as ever.
    HostMethod m;
    EXPECT_TRUE(HostCall::findStatic(m, kRecorder, "text", "(Ljava/lang/String;)V"));
    env->DeleteLocalRef(m.cls);
}

TEST_F(HostCallTest, AnExceptionLeftPendingEarlierDoesNotBreakTheLookup) {
    jclass error = env->FindClass("java/lang/IllegalStateException");
    ASSERT_NE(error, nullptr);
    // ThrowNew returns normally and leaves the exception pending in env. Most JNI calls are not
    // allowed in that state, so the lookup must clear it before searching.
    env->ThrowNew(error, "left over");
    env->DeleteLocalRef(error);
    HostMethod m;
    ASSERT_TRUE(HostCall::findStatic(m, kRecorder, "flag", "(Z)V"));
    EXPECT_FALSE(env->ExceptionCheck());
    m.env->DeleteLocalRef(m.cls);
}

TEST_F(HostCallTest, AnotherThreadGetsItsOwnEnvironmentAttachedForIt) {
    JNIEnv* threadEnv = nullptr;
    bool found = false;
    std::thread worker([&] {
        // A JNIEnv belongs to one thread, so the worker has to ask for its own. The pointer is
        // carried out only to be compared, not to be called through.
        threadEnv = HostCall::env();
        HostMethod m;
        found = HostCall::findStatic(m, kRecorder, "text", "(Ljava/lang/String;)V");
        if (!found) return;
        {
            JString text(m.env, "from a worker");
            m.env->CallStaticVoidMethod(m.cls, m.method, text.get());
            EXPECT_FALSE(m.env->ExceptionCheck());
        }
        m.env->DeleteLocalRef(m.cls);
    });
    // Joining first makes the worker's writes to found and threadEnv visible here, and ensures its
    // call is already in the log.
    worker.join();
    EXPECT_TRUE(found);
    EXPECT_NE(threadEnv, nullptr);
    EXPECT_NE(threadEnv, env);
    EXPECT_EQ(qtest::callText(kRecorder, "take"), "text \"from a worker\"");
}

// A native method gets no user pointer from JNI, so echoNative passes the texts to the test
// through this variable.
std::vector<std::string> echoed;

void JNICALL echoNative(JNIEnv* env, jclass, jstring text) {
    const char* chars = env->GetStringUTFChars(text, nullptr);
    echoed.push_back(chars ? chars : "");
    if (chars) env->ReleaseStringUTFChars(text, chars);
}

// Goes through the recorder's Java method echo, which reaches echoNative only while nativeEcho is
// registered.
void echo(const char* text) {
    HostMethod m;
    ASSERT_TRUE(HostCall::findStatic(m, kRecorder, "echo", "(Ljava/lang/String;)V"));
    {
        JString s(m.env, text);
        m.env->CallStaticVoidMethod(m.cls, m.method, s.get());
        EXPECT_FALSE(m.env->ExceptionCheck());
    }
    EXPECT_FALSE(m.env->ExceptionCheck());
    m.env->DeleteLocalRef(m.cls);
}

TEST_F(HostCallTest, RegisteredNativesAreCalledByTheHostUntilUnregistered) {
    echoed.clear();
    const JNINativeMethod good[] = {{const_cast<char*>("nativeEcho"), const_cast<char*>("(Ljava/lang/String;)V"),
                                     reinterpret_cast<void*>(&echoNative)}};
    ASSERT_TRUE(eng::HostVM::registerNatives(kRecorder, good, 1));
    echo("one");
    EXPECT_EQ(echoed, std::vector<std::string>{"one"});
    ASSERT_TRUE(eng::HostVM::unregisterNatives(kRecorder));
    echo("two");
    EXPECT_EQ(echoed.size(), 1u);
    // With no native bound, the recorder logs the text and lets no exception out. The log holds
    // only "two", since "one" went to the native.
    EXPECT_EQ(qtest::callText(kRecorder, "take"), "text \"no native for two\"");

    // One table has the right name with a wrong signature, the other a name the class lacks.
    // Neither is expected to bind, so the function pointer is never called.
    const JNINativeMethod wrong[] = {{const_cast<char*>("nativeEcho"), const_cast<char*>("(I)V"),
                                      reinterpret_cast<void*>(&echoNative)}};
    const JNINativeMethod missing[] = {{const_cast<char*>("nativeNothing"), const_cast<char*>("()V"),
                                        reinterpret_cast<void*>(&echoNative)}};
    EXPECT_FALSE(eng::HostVM::registerNatives(kRecorder, wrong, 1));
    EXPECT_FALSE(eng::HostVM::registerNatives(kRecorder, missing, 1));
    EXPECT_FALSE(eng::HostVM::registerNatives("qtest.NoSuchRecorder", good, 1));
    EXPECT_FALSE(eng::HostVM::registerNatives(nullptr, good, 1));
    EXPECT_FALSE(eng::HostVM::unregisterNatives("qtest.NoSuchRecorder"));
    EXPECT_FALSE(env->ExceptionCheck());
}

TEST_F(HostCallTest, WithoutAVMEveryLookupFails) {
    HostCall::setJavaVM(nullptr);
    HostMethod m;
    const bool found = HostCall::findStatic(m, kRecorder, "text", "(Ljava/lang/String;)V");
    JNIEnv* none = HostCall::env();
    const bool registered = eng::HostVM::registerNatives(kRecorder, nullptr, 0);
    // The VM is put back before any check runs, because later tests share it and testVM starts it
    // only once. That is why the results are first gathered in locals.
    HostCall::setJavaVM(vm);
    EXPECT_FALSE(found);
    EXPECT_EQ(m.cls, nullptr);
    EXPECT_EQ(none, nullptr);
    EXPECT_FALSE(registered);
}

}  // namespace
