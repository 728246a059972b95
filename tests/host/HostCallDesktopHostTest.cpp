// The desktop host activity (host/desktop), loaded on its own since the recording host shares its name.
#include "HostCallJava.h"

#include "../services/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using eng::HostCall;
using eng::HostMethod;
using qtest::JString;

constexpr const char* kActivity = "com.velmora.quillory.AppActivity";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) found.push_back(line);
    return found;
}

// What the launcher's natives were asked to do, in order.
std::vector<std::string> shown;

std::string utf8(JNIEnv* env, jstring s) {
    if (!s) return "<null>";
    const char* chars = env->GetStringUTFChars(s, nullptr);
    std::string text = chars ? chars : "";
    env->ReleaseStringUTFChars(s, chars);
    return text;
}

void JNICALL nativeToast(JNIEnv* env, jclass, jstring text, jboolean longer) {
    shown.push_back("toast " + utf8(env, text) + (longer ? " long" : " short"));
}
void JNICALL nativeLoading(JNIEnv*, jclass, jboolean visible) {
    shown.push_back(visible ? "loading shown" : "loading hidden");
}
void JNICALL nativeClipboard(JNIEnv* env, jclass, jstring text) { shown.push_back("clipboard " + utf8(env, text)); }

// The desktop AppActivity, from the desktop classes alone: on the tests' class path the recording
// host of the same name comes first. A global reference, kept for the whole program.
jclass desktopClass() {
    static jclass cls = [] () -> jclass {
        JNIEnv* env = HostCall::env();
        HostMethod load;
        if (!env || !HostCall::findStatic(load, "qtest.Isolated", "load",
                                         "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/Class;"))
            return nullptr;
        JString folder(env, QUILLORY_HOST_CLASSES), name(env, kActivity);
        jobject local = env->CallStaticObjectMethod(load.cls, load.method, folder.get(), name.get());
        if (env->ExceptionCheck()) {
            env->ExceptionDescribe();
            env->ExceptionClear();
            env->DeleteLocalRef(load.cls);
            return nullptr;
        }
        env->DeleteLocalRef(load.cls);
        auto global = static_cast<jclass>(env->NewGlobalRef(local));
        env->DeleteLocalRef(local);
        return global;
    }();
    return cls;
}

jmethodID desktopMethod(const char* name, const char* signature) {
    JNIEnv* env = HostCall::env();
    jmethodID method = env->GetStaticMethodID(desktopClass(), name, signature);
    if (!method) env->ExceptionClear();
    return method;
}

std::string callDesktopText(const char* name) {
    JNIEnv* env = HostCall::env();
    jmethodID method = desktopMethod(name, "()Ljava/lang/String;");
    if (!method) return "<missing>";
    return qtest::take(env, env->CallStaticObjectMethod(desktopClass(), method));
}

void registerLauncherNatives() {
    const JNINativeMethod methods[] = {
        {const_cast<char*>("nativeToast"), const_cast<char*>("(Ljava/lang/String;Z)V"), reinterpret_cast<void*>(&nativeToast)},
        {const_cast<char*>("nativeLoading"), const_cast<char*>("(Z)V"), reinterpret_cast<void*>(&nativeLoading)},
        {const_cast<char*>("nativeClipboard"), const_cast<char*>("(Ljava/lang/String;)V"), reinterpret_cast<void*>(&nativeClipboard)},
    };
    ASSERT_EQ(HostCall::env()->RegisterNatives(desktopClass(), methods, 3), JNI_OK);
}

// Calls a void host method with text arguments (null stays null) and an optional trailing flag.
void call(const char* method, const char* signature, std::vector<const char*> texts, int flag = -1) {
    HostMethod m{HostCall::env(), desktopClass(), desktopMethod(method, signature)};
    ASSERT_NE(m.method, nullptr) << method << signature;
    std::vector<jvalue> args;
    std::vector<jstring> made;
    for (const char* t : texts) {
        jvalue v{};
        v.l = t ? m.env->NewStringUTF(t) : nullptr;
        if (v.l) made.push_back(static_cast<jstring>(v.l));
        args.push_back(v);
    }
    if (flag >= 0) {
        jvalue v{};
        v.z = flag ? JNI_TRUE : JNI_FALSE;
        args.push_back(v);
    }
    m.env->CallStaticVoidMethodA(m.cls, m.method, args.data());
    EXPECT_FALSE(m.env->ExceptionCheck()) << method << " threw";
    m.env->ExceptionClear();
    for (jstring s : made) m.env->DeleteLocalRef(s);
}

constexpr const char* kText = "(Ljava/lang/String;)V";
constexpr const char* kTwoTexts = "(Ljava/lang/String;Ljava/lang/String;)V";

class HostCallDesktopHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(qtest::testVM(), nullptr);
        ASSERT_NE(desktopClass(), nullptr);
        ASSERT_FALSE(data.path().empty());
        qtest::setProperty("quillory.data", data.path().c_str());
        shown.clear();
    }
    void TearDown() override {
        qtest::setProperty("quillory.data", nullptr);
        qtest::setProperty("quillory.opener", nullptr);
    }
    std::vector<std::string> events() const { return lines(readFile(data / "events.log")); }

    qtest::TempDir data;
};

TEST_F(HostCallDesktopHostTest, EveryMethodTheGameCallsIsThereWithItsSignature) {
    const std::vector<std::pair<const char*, const char*>> methods = {
        {"getDeviceId", "()Ljava/lang/String;"}, {"traceScene", kText},
        {"traceGameClick", kText},               {"traceButton", kText},
        {"showToast", "(Ljava/lang/String;Z)V"}, {"share", kTwoTexts},
        {"openHighscore", kText},                {"openStore", kText},
        {"showNotification", kTwoTexts},         {"showLoading", "(Z)V"},
        {"log", kText},
    };
    for (const auto& [name, signature] : methods) {
        SCOPED_TRACE(name);
        EXPECT_NE(desktopMethod(name, signature), nullptr);
    }
}

TEST_F(HostCallDesktopHostTest, ToastsTheBusyIndicatorAndSharingGoToTheLauncher) {
    registerLauncherNatives();
    call("showToast", "(Ljava/lang/String;Z)V", {"Network Error !"}, 1);
    call("showToast", "(Ljava/lang/String;Z)V", {"Auto-saved"}, 0);
    call("showLoading", "(Z)V", {}, 1);
    call("showLoading", "(Z)V", {}, 0);
    call("share", kTwoTexts, {"Can you beat me with 1200 score ?", "https://example.com/app"});
    call("showNotification", kTwoTexts, {"A new version is out", "https://example.com/app"});
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "toast Network Error ! long",
                         "toast Auto-saved short",
                         "loading shown",
                         "loading hidden",
                         "clipboard Can you beat me with 1200 score ? https://example.com/app",
                         "toast Copied to clipboard short",
                         "toast A new version is out long",
                     }));
    const auto logged = events();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(" notification A new version is out https://example.com/app"), std::string::npos);
}

TEST_F(HostCallDesktopHostTest, WithoutTheLauncherNativesToastsGoToStdout) {
    ASSERT_EQ(HostCall::env()->UnregisterNatives(desktopClass()), JNI_OK);
    testing::internal::CaptureStdout();
    call("showToast", "(Ljava/lang/String;Z)V", {"Please wait until end of turn !"}, 0);
    call("showLoading", "(Z)V", {}, 1);
    call("share", kTwoTexts, {"message", "link"});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "[toast] Please wait until end of turn !\n[loading] shown\n[clipboard] message link\n"
              "[toast] Copied to clipboard\n");
    EXPECT_TRUE(shown.empty());
}

TEST_F(HostCallDesktopHostTest, TheDeviceIdIsMadeOnceAndKeptInTheDataFolder) {
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    const std::string id = callDesktopText("getDeviceId");
    EXPECT_TRUE(std::regex_match(id, uuid)) << id;
    EXPECT_EQ(readFile(data / "device-id"), id + "\n");
    EXPECT_EQ(callDesktopText("getDeviceId"), id);

    // A folder that already holds one.
    qtest::TempDir other;
    const std::string kept = "0a1b2c3d-0000-4000-8000-123456789abc";
    std::ofstream(other / "device-id") << kept << "\n";
    qtest::setProperty("quillory.data", other.path().c_str());
    EXPECT_EQ(callDesktopText("getDeviceId"), kept);

    // A file holding something else is left alone, and a fresh id serves for this run.
    qtest::TempDir broken;
    std::ofstream(broken / "device-id") << "not an id";
    qtest::setProperty("quillory.data", broken.path().c_str());
    testing::internal::CaptureStdout();
    const std::string fresh = callDesktopText("getDeviceId");
    const std::string again = callDesktopText("getDeviceId");
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::regex_match(fresh, uuid)) << fresh;
    EXPECT_NE(fresh, id);
    EXPECT_EQ(again, fresh);
    EXPECT_EQ(readFile(broken / "device-id"), "not an id");
}

TEST_F(HostCallDesktopHostTest, TracedEventsAreAppendedAsTimeStampedLines) {
    call("traceScene", kText, {"05"});
    call("traceGameClick", kText, {"Ka"});
    call("traceButton", kText, {"play"});
    call("log", kText, {"two\nlines"});
    call("traceScene", kText, {""});
    const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (.*))");
    const std::vector<std::string> expected = {"scene 05", "game-click Ka", "button play", "log two lines", "scene "};
    const auto logged = events();
    ASSERT_EQ(logged.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(logged[i], match, stamp)) << logged[i];
        EXPECT_EQ(match[1].str(), expected[i]);
    }
}

TEST_F(HostCallDesktopHostTest, OnlyHttpAndHttpsLinksAreOpenedEachAsOneArgument) {
    // A stand-in for xdg-open that writes down the argument it was given.
    const std::string opened = data / "opened.txt";
    const std::string opener = data / "opener.sh";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << opened << "'\n";
    ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
    qtest::setProperty("quillory.opener", opener.c_str());

    const std::vector<const char*> refused = {"javascript:alert(1)", "file:///etc/passwd", "", "no link at all",
                                              "xdg-open http://example.com", "http:/nohost", "https://",
                                              "https:///path", "http://host/\nsecond line", "-http://x", nullptr};
    for (const char* link : refused) {
        call("openHighscore", kText, {link});
        call("openStore", kText, {link});
    }
    const std::string tricky = "https://example.com/hs?a=1&b=$(touch x);echo 'y'";
    call("openHighscore", kText, {tricky.c_str()});
    call("openStore", kText, {"HTTP://example.com/store"});

    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (lines(readFile(opened)).size() < 2 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto got = lines(readFile(opened));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"1|HTTP://example.com/store", "1|" + tricky}));

    const auto logged = events();
    ASSERT_EQ(logged.size(), refused.size() * 2 + 2);
    for (std::size_t i = 0; i < refused.size() * 2; ++i) EXPECT_NE(logged[i].find("refused"), std::string::npos) << logged[i];
    EXPECT_NE(logged[refused.size() * 2].find("openHighscore opened "), std::string::npos);
}

TEST_F(HostCallDesktopHostTest, NullTextsNeverThrowOutOfTheHost) {
    registerLauncherNatives();
    call("showToast", "(Ljava/lang/String;Z)V", {nullptr}, 1);
    call("share", kTwoTexts, {nullptr, nullptr});
    call("showNotification", kTwoTexts, {nullptr, nullptr});
    call("traceScene", kText, {nullptr});
    call("log", kText, {nullptr});
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "toast  long");
    EXPECT_EQ(events().size(), 3u);
}

}  // namespace
