// The VM started on a thread of its own: lookups made meanwhile wait for it and its preparation.
#include "HostCallJava.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using eng::HostCall;
using eng::HostMethod;
using eng::HostVM;
using qtest::JString;

// HostCall and HostVM take the class name with dots, while the direct JNI FindClass call further
// down needs the form with slashes, qtest/Recorder.
constexpr const char* kRecorder = "qtest.Recorder";

// Guards echoed, which nativeEcho writes on whatever thread Java calls it from.
std::mutex echoMutex;
std::string echoed;

// Copies the Java string into echoed, so that a test can see the call went through Java and back
// into native code. A null string is kept as "<null>", which sets it apart from the empty text
// echoed holds before any call.
void JNICALL nativeEcho(JNIEnv* env, jclass, jstring text) {
    const char* chars = text ? env->GetStringUTFChars(text, nullptr) : nullptr;
    std::lock_guard<std::mutex> lock(echoMutex);
    echoed = chars ? chars : "<null>";
    // The characters belong to the JVM, so they are released only after the copy, and only if they
    // were obtained.
    if (chars) env->ReleaseStringUTFChars(text, chars);
}

// The name and signature must match the native method declared in Java, and the count given to
// registerNatives must match the entries here.
const JNINativeMethod kEcho[] = {
    {const_cast<char*>("nativeEcho"), const_cast<char*>("(Ljava/lang/String;)V"), reinterpret_cast<void*>(nativeEcho)},
};

// Only one VM can ever exist in a process, so a start from nothing runs in a fresh copy of the
// test program (a thread-safe death test re-executes the binary).
TEST(HostVMBackgroundStart, ALookupMadeMeanwhileWaitsForTheVMAndItsPreparation) {
    // GoogleTest restores its flags after each test, so every death test here sets the style for
    // itself, before EXPECT_EXIT starts the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child prints what it saw and exits with 0 only if every condition held. The parent
    // matches just the start of that line; the echo and fallback texts are judged through the exit
    // code.
    EXPECT_EXIT(
        {
            const std::thread::id caller = std::this_thread::get_id();
            std::atomic<bool> elsewhere{false};
            std::atomic<bool> prepared{false};
            HostVM::startInBackground({QUILLORY_TEST_HOST_CLASSES}, {"-Xcheck:jni"},
                                      [&](JNIEnv* env, const std::string& error) {
                elsewhere = std::this_thread::get_id() != caller;
                // A null env means the start failed. Returning here leaves prepared false, so the
                // child exits with 1.
                if (!env) {
                    std::fprintf(stderr, "no VM: %s\n", error.c_str());
                    return;
                }
                // Slow on purpose: a lookup that did not wait would be served first.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                // Set as the last step, after the sleep, so a lookup that returned too early would
                // still read false. The natives must be registered before echo is called, or the
                // Java side could not reach nativeEcho.
                prepared = HostVM::registerNatives(env, kRecorder, kEcho, 1);
            });
            HostMethod m;
            const bool found = HostCall::findStatic(m, kRecorder, "echo", "(Ljava/lang/String;)V");
            const bool preparedFirst = prepared.load();
            if (found) {
                JString text(m.env, "after the start");
                m.env->CallStaticVoidMethod(m.cls, m.method, text.get());
                // findStatic leaves the class as a local reference that the caller has to free.
                m.env->DeleteLocalRef(m.cls);
            }
            JavaVM* vm = HostVM::waitForStart();
            const std::string fallback = qtest::callText(kRecorder, "take");
            std::string echo;
            {
                std::lock_guard<std::mutex> lock(echoMutex);
                echo = echoed;
            }
            std::fprintf(stderr, "found %d, prepared first %d, on another thread %d, one VM %d, echo \"%s\", fallback \"%s\"\n",
                         found, preparedFirst, elsewhere.load(), vm && vm == HostCall::javaVM() && vm == HostVM::running(),
                         echo.c_str(), fallback.c_str());
            std::fflush(stderr);
            _exit(found && preparedFirst && elsewhere && vm && vm == HostCall::javaVM() && echo == "after the start" &&
                          fallback.empty()
                      ? 0
                      : 1);
        },
        ::testing::ExitedWithCode(0), "found 1, prepared first 1, on another thread 1, one VM 1");
}

// The second start brings its own class path and option, yet must return the VM already being
// started, and only after the preparation has ended. The preparation calls start as well; if that
// call waited for the preparation to end, the child would hang.
TEST(HostVMBackgroundStart, AStartOnTheCallersThreadWaitsForTheOneUnderWay) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atomic<bool> prepared{false};
            std::atomic<JavaVM*> fromHook{nullptr};
            HostVM::startInBackground({QUILLORY_TEST_HOST_CLASSES}, {}, [&](JNIEnv* env, const std::string&) {
                // Holds the preparation open, so a start that returned as soon as the VM existed
                // would find prepared still false.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                // Asked from the preparation itself, the VM comes at once.
                std::string error;
                fromHook = HostVM::start({"/nowhere"}, &error);
                prepared = env != nullptr;
            });
            std::string error;
            JavaVM* vm = HostVM::start({"/nowhere"}, &error, {"-Dignored=yes"});
            const bool preparedFirst = prepared.load();
            std::fprintf(stderr, "prepared first %d, same VM %d\n", preparedFirst,
                         vm && vm == fromHook.load() && vm == HostCall::javaVM());
            std::fflush(stderr);
            _exit(preparedFirst && vm && vm == fromHook.load() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "prepared first 1, same VM 1");
}

// The JVM refuses to start with an unknown -XX option. The preparation is still called, with a
// null env and an error text, and the waiting calls must then return failure; left waiting, they
// would hang the child.
TEST(HostVMBackgroundStart, AStartThatFailsLetsTheWaitingLookupsFail) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atomic<bool> told{false};
            HostVM::startInBackground({QUILLORY_TEST_HOST_CLASSES}, {"-XX:+NoSuchQuilloryOption"},
                                      [&](JNIEnv* env, const std::string& error) { told = !env && !error.empty(); });
            HostMethod m;
            const bool found = HostCall::findStatic(m, kRecorder, "name", "()Ljava/lang/String;");
            const bool noEnv = HostCall::env() == nullptr;
            const bool noVM = HostVM::waitForStart() == nullptr && HostCall::javaVM() == nullptr;
            std::fprintf(stderr, "found %d, no env %d, no VM %d, told %d\n", found, noEnv, noVM, told.load());
            std::fflush(stderr);
            _exit(!found && noEnv && noVM && told ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "found 0, no env 1, no VM 1, told 1");
}

// Needs no child process, since the VM the other tests share is already running. The class path
// and option passed here must have no effect on it.
TEST(HostVMBackgroundStart, WithAVMRunningTheStartHandsItToThePreparationOnAThreadOfItsOwn) {
    JavaVM* vm = qtest::testVM();
    ASSERT_NE(vm, nullptr);
    const std::thread::id caller = std::this_thread::get_id();
    // Plain variables are enough: the preparation writes them on its own thread, and the test
    // reads them only once waitForStart has returned.
    bool elsewhere = false;
    bool nestedHere = false;
    std::string name;
    HostVM::startInBackground({"/nowhere"}, {"-Dignored=yes"}, [&](JNIEnv* env, const std::string&) {
        elsewhere = std::this_thread::get_id() != caller;
        // The early returns leave name empty or nestedHere false, so a failure shows in the
        // expectations below instead of crashing the thread.
        if (!env) return;
        // A start asked for from the preparation runs its own at once, on the same thread.
        HostVM::startInBackground({}, {}, [&](JNIEnv* nested, const std::string&) { nestedHere = nested == env; });
        jclass cls = env->FindClass("qtest/Recorder");
        if (!cls) return;
        jmethodID method = env->GetStaticMethodID(cls, "name", "()Ljava/lang/String;");
        if (method) name = qtest::take(env, env->CallStaticObjectMethod(cls, method));
        env->DeleteLocalRef(cls);
    });
    // Has to come before the checks and before the captured locals go out of scope, because the
    // preparation writes to them by reference.
    EXPECT_EQ(HostVM::waitForStart(), vm);
    EXPECT_TRUE(elsewhere);
    EXPECT_TRUE(nestedHere);
    EXPECT_EQ(name, "recorder");
    EXPECT_EQ(HostCall::javaVM(), vm);
    EXPECT_EQ(qtest::callText(kRecorder, "name"), "recorder");
}

// The test VM asks for neither, yet the statistics file a JVM makes by default and the attach
// socket it opens at start with -Xrs (both named after the process) are not made.
TEST(HostVMStart, LeavesNoStatisticsFileOrAttachSocketInTmp) {
    // The VM must be up before the second look at the traces, or the comparison would prove
    // nothing.
    ASSERT_NE(qtest::testVM(), nullptr);
    const std::vector<qtest::TmpTrace> before = qtest::tmpTracesBeforeVM();
    const std::vector<qtest::TmpTrace> now = qtest::vmTmpTraces();
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(now.size(), before.size());
    for (size_t i = 0; i < now.size(); ++i) {
        // Compares with the state before the VM rather than asking for absence, so a file left by
        // an earlier process with the same id does not fail the test.
        EXPECT_TRUE(now[i].sameAs(before[i])) << now[i].path << (now[i].present ? " was made" : " was removed");
    }
}

TEST(HostCallWaiting, AnExpectedVMHoldsLookupsUntilItIsSet) {
    JavaVM* vm = qtest::testVM();
    ASSERT_NE(vm, nullptr);
    std::atomic<bool> set{false};
    bool setBeforeReturn = false;
    JNIEnv* env = nullptr;
    // Must come before the thread starts; otherwise the lookup could find the VM already set and
    // return without waiting.
    HostCall::expectJavaVM();
    std::thread lookup([&] {
        env = HostCall::env();
        setBeforeReturn = set.load();
    });
    // Gives the lookup time to reach the wait; the outcome does not depend on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Stored before setJavaVM releases the lookup. In the other order a lookup that waited
    // correctly could still read false.
    set = true;
    HostCall::setJavaVM(vm);
    // The join makes env and setBeforeReturn readable without a lock. The env belongs to the ended
    // thread, so it is only compared with null.
    lookup.join();
    EXPECT_NE(env, nullptr);
    EXPECT_TRUE(setBeforeReturn);
    EXPECT_EQ(HostCall::javaVM(), vm);
}

}  // namespace
