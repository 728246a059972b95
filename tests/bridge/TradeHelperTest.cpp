// The host bridge against a real Java VM and the tests' recording host activity.
#include <gtest/gtest.h>

#include <jni.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/host/HostCall.h"
#include "engine/host/HostVM.h"
#include "platform/TradeHelper.h"

namespace {

// The tests also use this class directly, to set the device id and to collect the recorded calls.
constexpr const char* kHost = "com.velmora.quillory.AppActivity";

// Calls a static String-returning method of the recording host with one optional text argument.
std::string callHost(const char* method, const char* signature, const char* arg = nullptr, bool nullArg = false) {
    // A successful lookup fills in the environment, the class and the method. The class is a local
    // reference, which whoever did the lookup has to delete.
    eng::HostMethod m;
    if (!eng::HostCall::findStatic(m, kHost, method, signature)) return "<lookup failed>";
    JNIEnv* env = m.env;
    std::string out;
    // The signature picks the kind of call: this one means no argument and a text result, and any
    // other is called as a void method taking one string.
    if (std::string(signature) == "()Ljava/lang/String;") {
        auto* s = static_cast<jstring>(env->CallStaticObjectMethod(m.cls, m.method));
        if (s) {
            const char* chars = env->GetStringUTFChars(s, nullptr);
            // The characters are copied before they are released, since the pointer is not valid
            // afterwards.
            out = chars;
            env->ReleaseStringUTFChars(s, chars);
            env->DeleteLocalRef(s);
        }
    } else {
        // A missing argument becomes an empty Java string; only nullArg passes a real Java null.
        jstring a = nullArg ? nullptr : env->NewStringUTF(arg ? arg : "");
        env->CallStaticVoidMethod(m.cls, m.method, a);
        if (a) env->DeleteLocalRef(a);
    }
    // Local references go away by themselves only when a native method returns to Java. This code
    // is entered from the native side, so it has to delete each one by hand.
    env->DeleteLocalRef(m.cls);
    return out;
}

// Splits the recorder's text into one entry per call. Each call ends with a line break, so
// "traceScene|01\ntraceScene|03\n" gives two entries, and a text that itself held a line break
// would be split. The tests rely on the recorder being empty after this, so that each expectation
// covers only the calls since the last one.
std::vector<std::string> takeCalls() {
    const std::string text = callHost("takeCalls", "()Ljava/lang/String;");
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return lines;
}

// One VM serves the whole suite, because a process cannot replace it. SetUp puts back the VM
// pointer and the device id and drops recorded calls, so the tests do not depend on their order.
class TradeHelperHost : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        vm_ = eng::HostVM::start({QUILLORY_TEST_HOST_CLASSES}, &error);
        ASSERT_NE(vm_, nullptr) << error;
    }
    void SetUp() override {
        // When the VM did not start, this fails each test before its body can use the missing VM.
        ASSERT_NE(vm_, nullptr);
        eng::HostCall::setJavaVM(vm_);
        callHost("setDeviceId", "(Ljava/lang/String;)V", "test-device");
        takeCalls();
    }
    // NothingIsCachedBetweenCalls takes the VM away half way; this puts it back however a test
    // ended.
    void TearDown() override { eng::HostCall::setJavaVM(vm_); }
    static JavaVM* vm_;
};

JavaVM* TradeHelperHost::vm_ = nullptr;

TEST_F(TradeHelperHost, EveryOperationReachesItsHostMethodWithItsArguments) {
    TradeHelper::traceScene("07");
    TradeHelper::traceGameClick("Kc");
    TradeHelper::traceButton("play");
    TradeHelper::showToast("Network Error !", true);
    TradeHelper::showToast("Auto-saved", false);
    TradeHelper::share("Can you beat me with 517 score ?", "https://store.example/quillory");
    TradeHelper::openHighscore("https://scores.example/top");
    TradeHelper::openStore("https://store.example/other");
    TradeHelper::showNotification("New version !", "https://store.example/quillory");
    TradeHelper::showLoading(true);
    TradeHelper::showLoading(false);
    TradeHelper::log("a line");
    // An entry is the method name and its arguments joined by bars. Comparing the whole list
    // checks the order, the arguments and that no further call was made.
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{
                               "traceScene|07",
                               "traceGameClick|Kc",
                               "traceButton|play",
                               "showToast|Network Error !|true",
                               "showToast|Auto-saved|false",
                               "share|Can you beat me with 517 score ?|https://store.example/quillory",
                               "openHighscore|https://scores.example/top",
                               "openStore|https://store.example/other",
                               "showNotification|New version !|https://store.example/quillory",
                               "showLoading|true",
                               "showLoading|false",
                               "log|a line",
                           }));
}

TEST_F(TradeHelperHost, EmptyAndNullTextsArriveAsEmptyStrings) {
    TradeHelper::traceScene("");
    TradeHelper::share("", "");
    TradeHelper::showToast(nullptr, false);
    TradeHelper::showNotification("notice", nullptr);
    // An empty text shows as nothing between two bars or after the last one, so share with two
    // empty texts reads "share||".
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"traceScene|", "share||", "showToast||false", "showNotification|notice|"}));
}

TEST_F(TradeHelperHost, TextsTravelAsUtf8) {
    TradeHelper::showToast("Bonne journée ! ☺", false);
    // callHost reads Java's modified UTF-8, which equals standard UTF-8 for two- and three-byte
    // characters like these. A four-byte character would come out as two encoded surrogates, so
    // the test for one reads UTF-16 instead.
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"showToast|Bonne journée ! ☺|false"}));
}

// The recorder's calls as the host holds them: UTF-16 code units, read without any conversion.
std::u16string takeCallsAsHostText() {
    eng::HostMethod m;
    if (!eng::HostCall::findStatic(m, kHost, "takeCalls", "()Ljava/lang/String;")) return u"<lookup failed>";
    JNIEnv* env = m.env;
    std::u16string out;
    if (auto* s = static_cast<jstring>(env->CallStaticObjectMethod(m.cls, m.method))) {
        // The characters from GetStringChars need not end in a zero, so the length is asked for
        // separately.
        const jsize length = env->GetStringLength(s);
        const jchar* chars = env->GetStringChars(s, nullptr);
        out.assign(chars, chars + length);
        env->ReleaseStringChars(s, chars);
        env->DeleteLocalRef(s);
    }
    env->DeleteLocalRef(m.cls);
    return out;
}

TEST_F(TradeHelperHost, AFourByteCharacterArrivesWholeAndABrokenByteAsAReplacement) {
    TradeHelper::showToast("Top 10 \xF0\x9F\x8F\x86 \xFF!", true);
    // F0 9F 8F 86 is U+1F3C6, which the host holds as the two units D83C DFC6. The lone FF becomes
    // U+FFFD, and the "!" after it survives.
    EXPECT_EQ(takeCallsAsHostText(), u"showToast|Top 10 \U0001F3C6 \uFFFD!|true\n");
}

TEST_F(TradeHelperHost, ADeviceIdBeyondTheBasicPlaneComesBackAsUtf8) {
    eng::HostMethod m;
    ASSERT_TRUE(eng::HostCall::findStatic(m, kHost, "setDeviceId", "(Ljava/lang/String;)V"));
    const std::u16string id = u"dev-\U0001F600";
    // jchar and char16_t are distinct types, so the units are copied and not passed by a cast
    // pointer. NewString takes them as UTF-16; NewStringUTF, which callHost uses, expects modified
    // UTF-8 and has no four-byte form.
    const std::vector<jchar> units(id.begin(), id.end());
    jstring s = m.env->NewString(units.data(), static_cast<jsize>(units.size()));
    m.env->CallStaticVoidMethod(m.cls, m.method, s);
    m.env->DeleteLocalRef(s);
    m.env->DeleteLocalRef(m.cls);
    EXPECT_EQ(TradeHelper::getDeviceId(), "dev-\xF0\x9F\x98\x80");
    takeCalls();
}

TEST_F(TradeHelperHost, GetDeviceIdReturnsTheHostsText) {
    struct Case {
        const char* hostId;
        bool nullId;
        std::string expected;
    };
    // The last row makes the host hold a Java null, which must come back as an empty string just
    // like the empty id above it.
    const std::vector<Case> table = {
        {"test-device", false, "test-device"},
        {"0f3c9a1e-77d2-4b8e-9c41-2a6b5d8e1f00", false, "0f3c9a1e-77d2-4b8e-9c41-2a6b5d8e1f00"},
        {"", false, ""},
        {nullptr, true, ""},
    };
    for (const Case& c : table) {
        callHost("setDeviceId", "(Ljava/lang/String;)V", c.hostId, c.nullId);
        EXPECT_EQ(TradeHelper::getDeviceId(), c.expected);
        // Exactly one entry for each row shows that getDeviceId asks the host every time and that
        // setting the id is not recorded.
        EXPECT_EQ(takeCalls(), (std::vector<std::string>{"getDeviceId"}));
    }
}

TEST_F(TradeHelperHost, EmptyOperationsCallNoHostMethod) {
    TradeHelper::showAdmob(true);
    TradeHelper::showAdmob(false);
    TradeHelper::showIntertitial();
    EXPECT_TRUE(takeCalls().empty());
}

TEST_F(TradeHelperHost, NothingIsCachedBetweenCalls) {
    // The VM goes away between two calls: the second call looks up again, fails and does nothing;
    // with the VM back the next call reaches the host again.
    TradeHelper::traceScene("01");
    eng::HostCall::setJavaVM(nullptr);
    TradeHelper::traceScene("02");
    EXPECT_EQ(TradeHelper::getDeviceId(), "");
    eng::HostCall::setJavaVM(vm_);
    TradeHelper::traceScene("03");
    // The call made without a VM is dropped, not kept for later, and the failed getDeviceId leaves
    // no entry either.
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"traceScene|01", "traceScene|03"}));
}

// Asks the host how many of the recorded argument strings are still alive. A failed lookup gives
// -1, which matches neither the 0 nor the 1 that the test expects.
int liveTexts() {
    eng::HostMethod m;
    if (!eng::HostCall::findStatic(m, kHost, "liveTexts", "()I")) return -1;
    const jint live = m.env->CallStaticIntMethod(m.cls, m.method);
    m.env->DeleteLocalRef(m.cls);
    return live;
}

TEST_F(TradeHelperHost, ArgumentStringsAreReleasedAfterEachCall) {
    // A host string still held by a local reference survives the collector; one released does not.
    // First show that the check sees a held string.
    JNIEnv* env = eng::HostCall::env();
    ASSERT_NE(env, nullptr);
    eng::HostMethod m;
    ASSERT_TRUE(eng::HostCall::findStatic(m, kHost, "log", "(Ljava/lang/String;)V"));
    jstring held = env->NewStringUTF("held on purpose");
    // Calls the host directly and not through TradeHelper, so that the reference stays in the
    // test's own hands and the count must be 1.
    env->CallStaticVoidMethod(m.cls, m.method, held);
    EXPECT_EQ(liveTexts(), 1);
    env->DeleteLocalRef(held);
    env->DeleteLocalRef(m.cls);
    // Back to 0, which is the starting point that every row of the table below needs.
    EXPECT_EQ(liveTexts(), 0);

    struct Case {
        const char* what;
        void (*call)();
    };
    // These are the operations that take a text. showLoading passes only a flag and so has no
    // argument string to release.
    const std::vector<Case> table = {
        {"traceScene", [] { TradeHelper::traceScene("07"); }},
        {"traceGameClick", [] { TradeHelper::traceGameClick("Ka"); }},
        {"traceButton", [] { TradeHelper::traceButton("b"); }},
        {"showToast", [] { TradeHelper::showToast("toast", false); }},
        {"share", [] { TradeHelper::share("message", "link"); }},
        {"openHighscore", [] { TradeHelper::openHighscore("link"); }},
        {"openStore", [] { TradeHelper::openStore("link"); }},
        {"showNotification", [] { TradeHelper::showNotification("notice", "link"); }},
        {"log", [] { TradeHelper::log("line"); }},
    };
    for (const Case& c : table) {
        c.call();
        // A string left behind by one call would still be counted in the rows after it, so the
        // first name that fails is the one to look at.
        EXPECT_EQ(liveTexts(), 0) << c.what;
    }
    takeCalls();
}

// Every operation with no way to the host: nothing happens and the device id is empty.
bool everyOperationIsANoOp() {
    // The void operations have no result to compare; they pass by returning. Only the device id is
    // checked, at the end.
    TradeHelper::traceScene("07");
    TradeHelper::traceGameClick("Ka");
    TradeHelper::traceButton("b");
    TradeHelper::showToast("t", true);
    TradeHelper::share("m", "l");
    TradeHelper::openHighscore("l");
    TradeHelper::openStore("l");
    TradeHelper::showNotification("n", "l");
    TradeHelper::showLoading(true);
    TradeHelper::log("x");
    TradeHelper::showAdmob(true);
    TradeHelper::showIntertitial();
    return TradeHelper::getDeviceId().empty();
}

TEST(TradeHelperWithoutHost, WithoutAJavaVMEveryOperationDoesNothing) {
    // The pointer is shared by the whole process, so it is saved and put back for tests that may
    // run later and need the VM.
    JavaVM* saved = eng::HostCall::javaVM();
    eng::HostCall::setJavaVM(nullptr);
    EXPECT_TRUE(everyOperationIsANoOp());
    eng::HostCall::setJavaVM(saved);
}

// The bridge always looks up the one fixed class name, so "no host class" needs a VM whose class
// path lacks it. A VM cannot be replaced inside a process, so this runs in a fresh copy of the
// test program (a thread-safe death test re-executes the binary) with a VM on an empty class path.
TEST(TradeHelperWithoutHost, WithoutTheHostClassEveryOperationDoesNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The process id keeps the folders of the parent and the fresh copy apart: the copy runs this
    // test from its start and so computes a path of its own.
    const std::filesystem::path empty = std::filesystem::temp_directory_path() / ("quillory-no-host-" + std::to_string(::getpid()));
    std::filesystem::create_directories(empty);
    // The parent asks for two things: exit code 0 and the expected line on the error output. The
    // copy ends with 2 if its VM did not start and with 1 if the class was found or an operation
    // gave a device id.
    EXPECT_EXIT(
        {
            std::string error;
            const bool started = eng::HostVM::start({empty.string()}, &error) != nullptr;
            // This copy made a folder of its own (it has another id) and ends without returning.
            std::filesystem::remove_all(empty);
            if (!started) {
                std::fprintf(stderr, "no VM: %s\n", error.c_str());
                _exit(2);
            }
            eng::HostMethod m;
            const bool classFound = eng::HostCall::findStatic(m, kHost, "getDeviceId", "()Ljava/lang/String;");
            const bool noOps = everyOperationIsANoOp();
            std::fprintf(stderr, "class found: %d, no-ops: %d\n", classFound, noOps);
            _exit(!classFound && noOps ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "class found: 0, no-ops: 1");
    // Removes the parent's own folder; the copy has already removed the one it made.
    std::filesystem::remove_all(empty);
}

}  // namespace
