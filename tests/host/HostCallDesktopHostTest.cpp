// The desktop host activity (host/desktop), loaded on its own since the recording host shares its name.
#include "HostCallJava.h"

#include "../services/TempDir.h"
#include "support/TestText.h"
#include "desktop/Overlay.h"
#include "platform/HostText.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Drives the desktop host class through JNI and checks what it does to the outside. The class is
// loaded once, through a loader that keeps it apart from the recording host of the same name, and
// then shared by all the tests here. A test gets its own data folder through a system property,
// calls static host methods, and reads the results from the lists filled by the launcher natives,
// from captured stdout, or from the files in that folder. Registered natives stay on the class
// from one test to the next, so a test that depends on them puts them in place or takes them off
// itself. The race between first starts runs in separate Java processes, steered over pipes.
extern char** environ;

namespace {

using eng::HostCall;
using eng::HostMethod;
using qtest::JString;

constexpr const char* kActivity = "com.velmora.quillory.AppActivity";

using qtest::lines;
using qtest::readFile;

// Holds bare file names, not paths, and does not go into subfolders. A set makes comparisons
// independent of the order in which the directory is read, and comparing whole sets also catches a
// leftover file nobody expected. A missing folder throws.
std::set<std::string> names(const std::string& folder) {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) found.insert(entry.path().filename().string());
    return found;
}

// Keeps the permission bits with setuid, setgid and sticky, and drops the file type. When stat
// fails the result is all ones, which no real mode can equal, so a comparison with 0600 fails for
// a missing file too.
unsigned mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFFFFFu;
}

// A long text as a failure shows it: its length and how it begins.
std::string brief(const std::string& text) {
    // The tests with texts of a mebibyte compare with == inside EXPECT_TRUE and print this
    // instead, since EXPECT_EQ would print both texts whole.
    return std::to_string(text.size()) + " bytes: \"" + text.substr(0, 80) + (text.size() > 80 ? "\"..." : "\"");
}

// UTF-16 as UTF-8; an unpaired surrogate shows as "<?>", so that a test sees one.
std::string toUtf8(const std::u16string& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair and steps over its second half. For D83D DE00: 0x3D << 10 is
            // 0xF400, plus 0x200 gives 0xF600, plus 0x10000 gives U+1F600. The condition above
            // checks i + 1 first, so a high half at the very end counts as unpaired.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out += "<?>";
            continue;
        }
        HostText::appendUtf8(out, c);
    }
    return out;
}

// What the launcher's natives were asked to do, in order. A toast may come from a thread of the
// host's own (a link's opener that failed): read it through shownNow() while one may.
std::vector<std::string> shown;
std::mutex shownMutex;
std::vector<std::string> shownNow() {
    // The copy is made before the lock is let go, so the caller can search it while another thread
    // adds a toast.
    std::lock_guard<std::mutex> lock(shownMutex);
    return shown;
}
// What the launcher's overlay would keep of each toast: the launcher reads the text as Java's own
// UTF-8 and hands it to the overlay, which makes it one line.
std::vector<std::string> drawn;

// The text of a Java string, read as the UTF-16 it is.
std::string utf8(JNIEnv* env, jstring s) {
    // A null string gets a text of its own here, so that a host passing null on to a native is
    // told apart from one passing an empty text.
    if (!s) return "<null>";
    std::u16string units(static_cast<std::size_t>(env->GetStringLength(s)), u'\0');
    // Copies the UTF-16 units into the buffer, so there is nothing to release. Reading UTF-16
    // rather than JNI's UTF-8 lets an unpaired surrogate reach toUtf8() and show up there.
    env->GetStringRegion(s, 0, static_cast<jsize>(units.size()), reinterpret_cast<jchar*>(units.data()));
    return toUtf8(units);
}

// Keeps two views of one toast: the exact text in shown, and in drawn what the overlay makes of
// it. A null text is noted in shown and adds nothing to drawn.
void JNICALL nativeToast(JNIEnv* env, jclass, jstring text, jboolean longer) {
    std::lock_guard<std::mutex> lock(shownMutex);
    shown.push_back("toast " + utf8(env, text) + (longer ? " long" : " short"));
    if (!text) return;
    // JNI gives modified UTF-8 here: a character beyond U+FFFF comes as two three-byte halves, and
    // U+0000 as C0 80. toastLine() therefore has to cope with both forms.
    const char* chars = env->GetStringUTFChars(text, nullptr);
    drawn.push_back(desktop::toastLine(chars ? chars : ""));
    if (chars) env->ReleaseStringUTFChars(text, chars);
}
void JNICALL nativeLoading(JNIEnv*, jclass, jboolean visible) {
    shown.push_back(visible ? "loading shown" : "loading hidden");
}
void JNICALL nativeClipboard(JNIEnv* env, jclass, jstring text) { shown.push_back("clipboard " + utf8(env, text)); }

// The desktop AppActivity, from the desktop classes alone: on the tests' class path the recording
// host of the same name comes first. A global reference, kept for the whole program.
jclass desktopClass() {
    // The lambda runs once, at the first call. A failed load is remembered as null as well, and
    // the fixture's SetUp then fails each test instead of trying again.
    static jclass cls = [] () -> jclass {
        JNIEnv* env = HostCall::env();
        HostMethod load;
        if (!env || !HostCall::findStatic(load, "qtest.Isolated", "load",
                                         "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/Class;"))
            return nullptr;
        JString folder(env, QUILLORY_HOST_CLASSES), name(env, kActivity);
        jobject local = env->CallStaticObjectMethod(load.cls, load.method, folder.get(), name.get());
        // The stack trace is printed and the exception cleared, because most JNI functions must
        // not be called while one is pending.
        if (env->ExceptionCheck()) {
            env->ExceptionDescribe();
            env->ExceptionClear();
            env->DeleteLocalRef(load.cls);
            return nullptr;
        }
        env->DeleteLocalRef(load.cls);
        // A local reference belongs to one thread and can end early. The global one also keeps the
        // class from being unloaded, and method IDs are valid only as long as their class is
        // loaded.
        auto global = static_cast<jclass>(env->NewGlobalRef(local));
        env->DeleteLocalRef(local);
        return global;
    }();
    return cls;
}

// Returns null when no static method has exactly this name and signature, return type included.
// The lookup leaves a NoSuchMethodError pending, which is cleared so that the caller can go on
// using JNI after a null.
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

// The names and signatures must match native methods declared by the class, or the registration
// fails. Registering again simply replaces the earlier binding, so any test can call this whatever
// ran before it. A failed ASSERT leaves this function but does not stop the test that called it.
void registerLauncherNatives() {
    const JNINativeMethod methods[] = {
        {const_cast<char*>("nativeToast"), const_cast<char*>("(Ljava/lang/String;Z)V"), reinterpret_cast<void*>(&nativeToast)},
        {const_cast<char*>("nativeLoading"), const_cast<char*>("(Z)V"), reinterpret_cast<void*>(&nativeLoading)},
        {const_cast<char*>("nativeClipboard"), const_cast<char*>("(Ljava/lang/String;)V"), reinterpret_cast<void*>(&nativeClipboard)},
    };
    ASSERT_EQ(HostCall::env()->RegisterNatives(desktopClass(), methods, 3), JNI_OK);
}

// A text argument: plain text (null stays null), or UTF-16 holding anything at all.
struct Text {
    // Both constructors convert implicitly, so a call can list literals, nullptr and UTF-16 texts
    // side by side. This one stores just the pointer, so the characters must live until make() has
    // run; a temporary's c_str() written inside the call lives long enough.
    Text(const char* text) : plain(text) {}
    Text(std::u16string text) : units(std::move(text)), wide(true) {}
    jstring make(JNIEnv* env) const {
        // NewString takes any UTF-16 units, unpaired surrogates and U+0000 included, which a
        // zero-terminated text for NewStringUTF could not carry plainly.
        if (wide) return env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
        return plain ? env->NewStringUTF(plain) : nullptr;
    }
    const char* plain = nullptr;
    std::u16string units;
    bool wide = false;
};

// Calls a void host method with text arguments and an optional trailing flag.
void call(const char* method, const char* signature, const std::vector<Text>& texts, int flag = -1) {
    // The texts come first and the flag last, as in the signatures used here; -1 means that the
    // method takes no flag. The arguments go as a jvalue array, so one function serves any number
    // of texts. A missing method fails and returns before anything is called.
    HostMethod m{HostCall::env(), desktopClass(), desktopMethod(method, signature)};
    ASSERT_NE(m.method, nullptr) << method << signature;
    std::vector<jvalue> args;
    std::vector<jstring> made;
    for (const Text& t : texts) {
        jvalue v{};
        v.l = t.make(m.env);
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
    // An exception left pending would spoil the JNI calls that follow, so it is reported once,
    // above, and then dropped.
    m.env->ExceptionClear();
    // Local references otherwise last until control goes back to Java or the thread detaches, and
    // the log test comes through here 7000 times. Null texts were not collected, so there is
    // nothing to delete for them.
    for (jstring s : made) m.env->DeleteLocalRef(s);
}

constexpr const char* kText = "(Ljava/lang/String;)V";
constexpr const char* kTwoTexts = "(Ljava/lang/String;Ljava/lang/String;)V";

// googletest builds a new fixture object for each test, so the data folder is a new one each time.
// The virtual machine and its system properties outlive the fixture, which is why TearDown takes
// the properties away again. The natives are left as the previous test had them.
class HostCallDesktopHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: desktopClass() needs the running machine, and the property is set
        // once the folder is known to exist. A failed ASSERT here keeps the test body from
        // running.
        ASSERT_NE(qtest::testVM(), nullptr);
        ASSERT_NE(desktopClass(), nullptr);
        ASSERT_FALSE(data.path().empty());
        qtest::setProperty("quillory.data", data.path().c_str());
        shown.clear();
        drawn.clear();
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
    // EXPECT rather than ASSERT, so that one run names all the methods that are missing and not
    // just the first.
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
    // Sharing on the desktop puts both texts on the clipboard, joined by a space, and then
    // confirms it with a short toast. A notification is a long toast of its first text; its link
    // goes to the log alone.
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
    // One line for six calls: toasts, the busy indicator and sharing leave nothing in the event
    // log.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(" notification A new version is out https://example.com/app"), std::string::npos);
}

TEST_F(HostCallDesktopHostTest, WithoutTheLauncherNativesToastsGoToStdout) {
    // A Java call to a native without an implementation raises UnsatisfiedLinkError. The host has
    // to fall back to printing; an error that got out would be reported by call().
    ASSERT_EQ(HostCall::env()->UnregisterNatives(desktopClass()), JNI_OK);
    // The capture redirects the file descriptor itself, not just the C++ stream, so it also sees
    // what Java prints from inside the same process.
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

// Lower case only, and matched against the whole text: an id with its line end still attached, or
// in capitals, does not pass.
const std::regex kUuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");

TEST_F(HostCallDesktopHostTest, TheDeviceIdIsMadeOnceAndKeptInTheDataFolder) {
    const std::string id = callDesktopText("getDeviceId");
    EXPECT_TRUE(std::regex_match(id, kUuid)) << id;
    EXPECT_EQ(readFile(data / "device-id"), id + "\n");
    EXPECT_EQ(callDesktopText("getDeviceId"), id);
    // When there was no earlier file, neither a lock nor a half-written file stays beside the id.
    EXPECT_EQ(names(data.path()), (std::set<std::string>{"device-id"}));
}

TEST_F(HostCallDesktopHostTest, AStoredIdIsKeptAndAFileHoldingNoneIsSetAsideAndReplaced) {
    const std::string id = "0a1b2c3d-0000-4000-8000-123456789abc";
    struct Case {
        const char* name;
        std::string stored;
        // True means that the id is handed out trimmed and in lower case while the file keeps its
        // bytes. False means that a new id is made and the old bytes move to device-id.bad.
        bool kept;
    };
    const std::vector<Case> cases = {
        {"an id and its line end", id + "\n", true},
        {"in capitals, without a line end", "0A1B2C3D-0000-4000-8000-123456789ABC", true},
        {"with blanks and line ends around", "  " + id + " \r\n\n", true},
        {"empty", "", false},
        {"a line end alone", "\n", false},
        {"something else", "not an id", false},
        {"short groups a lenient parser takes", "1-1-1-1-1", false},
        {"an id and more", id + "\nsecond line", false},
        {"a huge file", std::string(1 << 20, 'a'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qtest::TempDir folder;
        // The temporary stream closes at the end of this statement, so the bytes are on file
        // before Java reads them. Binary mode keeps the line ends as given.
        std::ofstream(folder / "device-id", std::ios::binary) << c.stored;
        // Starts out readable by others, so that the 0600 expected below shows the host narrowing
        // the mode even of a file that it keeps.
        ASSERT_EQ(chmod((folder / "device-id").c_str(), 0644), 0);
        qtest::setProperty("quillory.data", folder.path().c_str());
        testing::internal::CaptureStdout();
        const std::string got = callDesktopText("getDeviceId");
        const std::string again = callDesktopText("getDeviceId");
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(again, got);
        EXPECT_EQ(mode(folder / "device-id"), 0600u);
        if (c.kept) {
            EXPECT_EQ(got, id);
            // Compared with the stored text, not with the id: for the id in capitals the host
            // answers in lower case but leaves the file in capitals.
            EXPECT_EQ(readFile(folder / "device-id"), c.stored);
            EXPECT_EQ(names(folder.path()), (std::set<std::string>{"device-id"}));
            EXPECT_EQ(said, "");
        } else {
            EXPECT_TRUE(std::regex_match(got, kUuid)) << got;
            EXPECT_EQ(readFile(folder / "device-id"), got + "\n");
            EXPECT_EQ(readFile(folder / "device-id.bad"), c.stored);
            EXPECT_EQ(names(folder.path()), (std::set<std::string>{"device-id", "device-id.bad", "device-id.lock"}));
            EXPECT_NE(said.find("device-id.bad"), std::string::npos) << said;
        }
    }
}

// One game's first start in a process of its own (qtest.FirstStart), held until it is let go.
class FirstStart {
public:
    // Starts a Java process with its input and output on two pipes. The pipes are close-on-exec,
    // so that a start launched later does not inherit the write end of this one's input; with a
    // copy open there, closing go_ would not bring the end of input. The duplicates made as
    // descriptors 0 and 1 lack that flag and survive the exec.
    explicit FirstStart(const std::string& folder) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0) return;
        if (pipe2(out, O_CLOEXEC) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        const std::vector<std::string> args = {std::string(QUILLORY_JAVA_HOME) + "/bin/java", "-XX:+UseSerialGC",
                                               "-XX:TieredStopAtLevel=1", "-Dquillory.data=" + folder, "-cp",
                                               QUILLORY_TEST_HOST_CLASSES, "qtest.FirstStart", QUILLORY_HOST_CLASSES};
        std::vector<char*> argv;
        // argv points into args, so args must not change or go away before the spawn. The null
        // pointer added after the loop ends the list.
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // The call returns an error number on failure and leaves pid_ unreliable, so it is set
        // back to -1, for which the destructor does not wait. environ passes on this process's
        // environment.
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        // While this process held the write end, next() would wait forever on a start that has
        // quit instead of reading the end of its output.
        close(out[1]);
        go_ = in[1];
        said_ = fdopen(out[0], "r");
    }
    // The wait comes last because it blocks until the process has ended. Closing the input first
    // is what lets a start that is still held come to its end; without the wait it would remain as
    // a zombie.
    ~FirstStart() {
        if (go_ >= 0) close(go_);  // a start never let go reads the end of its input and quits
        if (said_) fclose(said_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    // A copy would close the same descriptors and wait for the same process a second time.
    FirstStart(const FirstStart&) = delete;
    FirstStart& operator=(const FirstStart&) = delete;

    // The next line the start printed that begins with the word, without it; "<none>" at its end.
    std::string next(const std::string& word) {
        // getline() allocates the buffer and enlarges it as needed, one buffer for all the lines,
        // so it is freed once after the loop, even if nothing was read. Lines that do not match
        // are dropped, so words must be asked for in the order they are printed. For "id 0a1b" and
        // the word "id " the result is "0a1b".
        char* line = nullptr;
        std::size_t size = 0;
        std::string found = "<none>";
        while (said_ && getline(&line, &size, said_) > 0) {
            std::string text(line);
            if (!text.empty() && text.back() == '\n') text.pop_back();
            if (text.rfind(word, 0) == 0) {
                found = text.substr(word.size());
                break;
            }
        }
        free(line);
        return found;
    }
    void letGo() {
        if (go_ >= 0 && write(go_, "\n", 1) != 1) ADD_FAILURE() << "the start is gone";
    }

private:
    // These values mean "not open". The constructor can return before setting them, and the
    // destructor then has nothing to do.
    pid_t pid_ = -1;
    int go_ = -1;
    FILE* said_ = nullptr;
};

TEST_F(HostCallDesktopHostTest, FirstStartsAtTheSameTimeAllEndWithOneStoredId) {
    struct Case {
        const char* name;
        const char* stored;  // null: no file, nor even the folder
    };
    const std::vector<Case> cases = {{"no folder yet", nullptr}, {"an empty file", ""}, {"a file holding no id", "?"}};
    constexpr int kStarts = 4;
    constexpr int kRounds = 2;
    for (const Case& c : cases) {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            qtest::TempDir parent;
            const std::string folder = parent / "quillory";
            if (c.stored) {
                std::filesystem::create_directory(folder);
                std::ofstream(folder + "/device-id") << c.stored;
            }
            std::vector<std::unique_ptr<FirstStart>> starts;
            for (int i = 0; i < kStarts; ++i) starts.push_back(std::make_unique<FirstStart>(folder));
            // All the starts must be up before the first is let go; otherwise the time a Java
            // machine takes to start would spread them out and they would hardly compete. The line
            // is the bare word, so what remains after it is empty.
            for (auto& start : starts) ASSERT_EQ(start->next("ready"), "");
            for (auto& start : starts) start->letGo();
            std::set<std::string> ids;
            for (auto& start : starts) ids.insert(start->next("id "));
            ASSERT_EQ(ids.size(), 1u) << *ids.begin() << " and " << *ids.rbegin();
            const std::string id = *ids.begin();
            EXPECT_TRUE(std::regex_match(id, kUuid)) << id;
            EXPECT_EQ(readFile(folder + "/device-id"), id + "\n");
            // Nothing half-made is left behind.
            std::set<std::string> left = names(folder);
            // The lock file may or may not remain, and erasing a name that is not in the set does
            // nothing.
            left.erase("device-id.lock");
            if (c.stored) {
                // The original bytes must still be there after four competing starts. Had a second
                // start set the file aside again, this would hold a freshly made id instead.
                EXPECT_EQ(readFile(folder + "/device-id.bad"), c.stored);
                EXPECT_EQ(left, (std::set<std::string>{"device-id", "device-id.bad"}));
            } else {
                EXPECT_EQ(left, (std::set<std::string>{"device-id"}));
            }
        }
    }
}

TEST_F(HostCallDesktopHostTest, TheHostsFilesAndTheFoldersItMakesAreThePlayersAlone) {
    // Made in an empty data folder, and by an older version, open to everyone.
    const std::string made = data / "share/quillory";
    qtest::TempDir older;
    std::ofstream(older / "device-id") << "0a1b2c3d-0000-4000-8000-123456789abc\n";
    std::ofstream(older / "events.log") << "2024-01-01 10:00:00.000 scene 01\n";
    ASSERT_EQ(chmod((older / "device-id").c_str(), 0666), 0);
    ASSERT_EQ(chmod((older / "events.log").c_str(), 0644), 0);
    {
        // Whatever the process's mask would let through.
        const mode_t mask = umask(0);
        for (const std::string& folder : {made, older.path()}) {
            qtest::setProperty("quillory.data", folder.c_str());
            callDesktopText("getDeviceId");
            call("traceScene", kText, {"01"});
        }
        // The mask belongs to the whole process, Java side included, so it is put back before
        // other files are made.
        umask(mask);
    }
    // The two folders that the host had to make are closed to others, the parent "share" as well
    // as the last one. The files of the older folder started at 0666 and 0644 and must have been
    // narrowed.
    const std::vector<std::pair<std::string, unsigned>> expected = {
        {data / "share", 0700},         {made, 0700},
        {made + "/device-id", 0600},    {made + "/events.log", 0600},
        {older / "device-id", 0600},    {older / "events.log", 0600},
    };
    for (const auto& [path, want] : expected) EXPECT_EQ(mode(path), want) << path;
    // The old event and the new one: narrowing the mode must not start the log afresh.
    EXPECT_EQ(lines(readFile(older / "events.log")).size(), 2u);
}

// What the host shows and logs of a text: one line of at most 300 characters, cut between characters.
TEST_F(HostCallDesktopHostTest, ToastsAndLoggedTextsAreOneShortLineWithoutControlCharacters) {
    registerLauncherNatives();
    const std::u16string grin = u"\U0001F600";
    const std::string grin8 = "\xF0\x9F\x98\x80";
    // The single leading letter puts each pair at an odd position, so a cut after 300 units would
    // split one. The limit counts characters: "a" and 299 faces are 300 characters but 599 units.
    std::u16string grins = u"a";
    while (grins.size() < (1u << 20)) grins += grin;
    std::string grins8 = "a";
    for (int i = 0; i < 299; ++i) grins8 += grin8;
    struct Case {
        const char* name;
        std::u16string text;
        std::string expected;
    };
    // In the case with controls, the tab, CR, LF, U+0085, U+2028 and U+2029 turn into one space
    // each, which is why two spaces stand before "Error" and before "end". NUL, ESC and DEL
    // vanish, leaving the "[31m" that followed the ESC as plain text.
    const std::vector<Case> cases = {
        {"a short text passes as it is", u"Tr\u00e8s bien \U0001F600 !", "Tr\xC3\xA8s bien " + grin8 + " !"},
        {"a text of a mebibyte is cut after 300 characters", std::u16string(1 << 20, u'q'), std::string(300, 'q')},
        {"the cut keeps a surrogate pair whole", grins, grins8},
        {"tabs and line breaks become spaces, other controls go",
         std::u16string(u"Net\twork\r\nError") + u'\0' + u"!\x1b[31m\x7f\x85\u2028end\u2029",
         "Net work  Error![31m  end "},
        {"unpaired surrogates go", {u'a', char16_t(0xD800), u'b', char16_t(0xDC00), u'c', char16_t(0xD83D)}, "abc"},
        {"what goes does not count", std::u16string(1000, u'\x01') + std::u16string(400, u'b'), std::string(300, 'b')},
    };
    // Matched on its own: a pattern run over a huge line recurses as deep as the line is long.
    const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})");
    // The length of "2024-01-01 10:00:00.000": ten for the date, one blank, twelve for the time.
    const std::size_t stampSize = 23;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        drawn.clear();
        call("showToast", "(Ljava/lang/String;Z)V", {c.text}, 1);
        call("traceScene", kText, {c.text});
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0] == "toast " + c.expected + " long") << brief(shown[0]);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_TRUE(drawn[0] == c.expected) << brief(drawn[0]);
        const auto logged = events();
        ASSERT_FALSE(logged.empty());
        const std::string& last = logged.back();
        EXPECT_TRUE(std::regex_match(last.substr(0, stampSize), stamp)) << brief(last);
        // substr() throws when it starts beyond the end, so the start is held to the line's length
        // and a line that is too short fails the comparison instead.
        EXPECT_TRUE(last.substr(std::min(stampSize, last.size())) == " scene " + c.expected) << brief(last);
    }
    // One line for each case, so no line break in a text made a second event.
    EXPECT_EQ(events().size(), cases.size());
}

// The overlay's own check, for a text that did not come through the host.
TEST_F(HostCallDesktopHostTest, TheOverlayDrawsOneShortLineWhateverBytesArrive) {
    const std::string grin = "\xF0\x9F\x98\x80";
    // U+1F600 is D83D DE00 in UTF-16. Encoding each half by itself gives ED A0 BD and ED B8 80,
    // the form that JNI hands over.
    const std::string halves = "\xED\xA0\xBD\xED\xB8\x80";  // the same character in Java's own UTF-8
    const std::string replaced = "\xEF\xBF\xBD";
    std::string grins = "a", grins299 = "a", halves400, grins300;
    while (grins.size() < (1u << 20)) grins += grin;
    for (int i = 0; i < 299; ++i) grins299 += grin;
    for (int i = 0; i < 400; ++i) halves400 += halves;
    for (int i = 0; i < 300; ++i) grins300 += grin;
    // Halves that belong together count as one character, so 400 pairs are cut to 300 faces; lone
    // halves vanish, giving "xyz". C0 80 stands for U+0000 and goes as other controls do. Bytes
    // that are not UTF-8 become U+FFFD one by one: FF and the unfinished C3 give two, and the "("
    // after them stays.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Auto-saved", "Auto-saved"},
        {std::string(1 << 20, 'q'), std::string(300, 'q')},
        {grins, grins299},
        {halves400, grins300},
        {"x\xED\xA0\xBDy\xED\xB8\x80z", "xyz"},
        {std::string("a\xC0\x80" "b\tc\r\nd\x1b\x7f\xC2\x85" "e"), "ab c  d e"},
        {"\xFF\xC3(", replaced + replaced + "("},
        {std::string(1000, '\x01') + std::string(400, 'b'), std::string(300, 'b')},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        const std::string got = desktop::toastLine(text);
        EXPECT_TRUE(got == expected) << brief(text) << " gave " << brief(got);
    }
}

TEST_F(HostCallDesktopHostTest, TheLogBecomesTheOldLogAtAMebibyteAndOneOldLogIsKept) {
    // Lines of about 330 bytes: enough of them to fill the log twice over.
    const std::string pad(290, 'x');
    // A line has 23 bytes of stamp, 7 of " scene ", 6 of number, 290 of padding and a line end:
    // 327. A log of 1048576 bytes holds 3206 of them, so 7000 lines fill it twice and leave a
    // remainder in the current one.
    constexpr int kCount = 7000;
    for (int i = 0; i < kCount; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "%05d ", i);
        call("traceScene", kText, {(number + pad).c_str()});
    }
    constexpr std::size_t kLimit = 1 << 20;
    const std::string old = readFile(data / "events.log.1");
    const std::string current = readFile(data / "events.log");
    EXPECT_EQ(names(data.path()), (std::set<std::string>{"events.log", "events.log.1"}));
    EXPECT_LE(current.size(), kLimit);
    EXPECT_LE(old.size(), kLimit);
    // A line is shorter than 400 bytes, so a log with more room than that left could have taken
    // another one.
    EXPECT_GT(old.size(), kLimit - 400) << "moved only once full";
    EXPECT_EQ(mode(data / "events.log"), 0600u);
    EXPECT_EQ(mode(data / "events.log.1"), 0600u);

    // The old log, then the current one: the latest events in order, none missing.
    const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} scene (\d{5}) x{290})");
    std::vector<int> numbers;
    for (const std::string* text : {&old, &current}) {
        for (const std::string& l : lines(*text)) {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(l, match, line)) << l;
            numbers.push_back(std::stoi(match[1].str()));
        }
    }
    ASSERT_FALSE(numbers.empty());
    // The second move replaces the first old log, so the numbers begin well after zero.
    EXPECT_GT(numbers.front(), 0) << "the oldest events went with the first old log";
    EXPECT_EQ(numbers.back(), kCount - 1);
    int gaps = 0;
    // Adds one wherever a number does not follow directly on the one before it. Reading the old
    // log before the current one makes the step between the two files part of the check.
    for (std::size_t i = 1; i < numbers.size(); ++i) gaps += numbers[i] != numbers[i - 1] + 1;
    EXPECT_EQ(gaps, 0);
}

TEST_F(HostCallDesktopHostTest, TracedEventsAreAppendedAsTimeStampedLines) {
    call("traceScene", kText, {"05"});
    call("traceGameClick", kText, {"Ka"});
    call("traceButton", kText, {"play"});
    call("log", kText, {"two\nlines"});
    call("traceScene", kText, {""});
    const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (.*))");
    // The line break in the logged text has become a space, so that one event stays one line. An
    // empty text is still logged, as the word with the blank after it.
    const std::vector<std::string> expected = {"scene 05", "game-click Ka", "button play", "log two lines", "scene "};
    const auto logged = events();
    ASSERT_EQ(logged.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(logged[i], match, stamp)) << logged[i];
        EXPECT_EQ(match[1].str(), expected[i]);
    }
}

TEST_F(HostCallDesktopHostTest, TimeStampsAreTheZonesWallClockToTheMillisecond) {
    // The host writes its stamps by hand: leap days, century years, offsets of quarter hours,
    // both sides of a daylight-saving change and instants before 1970.
    JNIEnv* env = HostCall::env();
    HostMethod load, zoneOf;
    ASSERT_TRUE(HostCall::findStatic(load, "qtest.Isolated", "load", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/Class;"));
    ASSERT_TRUE(HostCall::findStatic(zoneOf, "java.util.TimeZone", "getTimeZone", "(Ljava/lang/String;)Ljava/util/TimeZone;"));
    JString folder(env, QUILLORY_HOST_CLASSES), name(env, "com.velmora.quillory.TimeStamp");
    auto stampClass = static_cast<jclass>(env->CallStaticObjectMethod(load.cls, load.method, folder.get(), name.get()));
    ASSERT_FALSE(env->ExceptionCheck());
    ASSERT_NE(stampClass, nullptr);
    // J is a 64-bit count of milliseconds. The value goes through a variable argument list below,
    // so it has to be a jlong there; the cases' struct sees to that, where a plain int would be
    // read wrongly.
    jmethodID of = env->GetStaticMethodID(stampClass, "of", "(JLjava/util/TimeZone;)Ljava/lang/String;");
    ASSERT_NE(of, nullptr);
    // Expected values from date(1) with TZ set to the zone.
    const struct { jlong millis; const char* zone; const char* expected; } cases[] = {
        {0, "UTC", "1970-01-01 00:00:00.000"},
        {-1, "UTC", "1969-12-31 23:59:59.999"},
        {951782400000, "UTC", "2000-02-29 00:00:00.000"},
        {4107542399999, "UTC", "2100-02-28 23:59:59.999"},
        {4107542400000, "UTC", "2100-03-01 00:00:00.000"},
        {1700000000123, "Asia/Kathmandu", "2023-11-15 03:58:20.123"},
        {1710053999999, "America/New_York", "2024-03-10 01:59:59.999"},
        {1710054000000, "America/New_York", "2024-03-10 03:00:00.000"},
        {1735689599999, "Pacific/Kiritimati", "2025-01-01 13:59:59.999"},
    };
    // One millisecond before 1970 needs rounding down, since rounding towards zero would land in
    // 1970. 2100 is no leap year, so 28 February runs straight into March. Kathmandu is 5:45
    // ahead, taking 22:13:20 to 03:58:20 the next day. In New York the clock goes from
    // 01:59:59.999 to 03:00:00.000 in one millisecond.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.millis) + " " + c.zone);
        JString zoneName(env, c.zone);
        jobject zone = env->CallStaticObjectMethod(zoneOf.cls, zoneOf.method, zoneName.get());
        ASSERT_FALSE(env->ExceptionCheck());
        EXPECT_EQ(qtest::take(env, env->CallStaticObjectMethod(stampClass, of, c.millis, zone)), c.expected);
        env->DeleteLocalRef(zone);
    }
    env->DeleteLocalRef(stampClass);
    env->DeleteLocalRef(load.cls);
    env->DeleteLocalRef(zoneOf.cls);
}

TEST_F(HostCallDesktopHostTest, PreparingTheHostWritesAndPrintsNothing) {
    // Run by the launcher on the VM's thread at start, before any event; with a folder and without.
    jmethodID prepare = desktopMethod("prepare", "()V");
    ASSERT_NE(prepare, nullptr);
    for (bool withFolder : {true, false}) {
        SCOPED_TRACE(withFolder ? "with a data folder" : "without one");
        // The folder itself still exists after the property is gone, so the check below also shows
        // that nothing was written there from memory of the first round.
        if (!withFolder) qtest::setProperty("quillory.data", nullptr);
        testing::internal::CaptureStdout();
        HostCall::env()->CallStaticVoidMethod(desktopClass(), prepare);
        EXPECT_FALSE(HostCall::env()->ExceptionCheck());
        HostCall::env()->ExceptionClear();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(names(data.path()), std::set<std::string>{});
    }
    // Events are logged as ever after it.
    qtest::setProperty("quillory.data", data.path().c_str());
    call("traceScene", kText, {"01"});
    EXPECT_EQ(events().size(), 1u);
}

TEST_F(HostCallDesktopHostTest, ALogThatCannotBeWrittenIsToldOnceUntilItCanBeAgain) {
    // A folder in the log's place refuses every append, as a read-only or full folder does.
    std::filesystem::create_directory(data / "events.log");
    const auto refusals = [](const std::string& out) {
        std::size_t count = 0;
        // Adds one for each line holding the message; the comparison counts as 0 or 1.
        for (const std::string& l : lines(out)) count += l.find("events cannot be logged") != std::string::npos;
        return count;
    };
    testing::internal::CaptureStdout();
    for (const char* scene : {"01", "02", "03", "04"}) call("traceScene", kText, {scene});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(refusals(out), 1u) << out;
    EXPECT_EQ(lines(out).size(), 1u) << "the refused events themselves are not printed: " << out;

    // Writable again: events are logged, and a later refusal is told anew.
    std::filesystem::remove(data / "events.log");
    // This successful append is what makes the host ready to tell of a refusal again. Without it
    // the second part would see no message at all.
    call("traceScene", kText, {"05"});
    ASSERT_EQ(events().size(), 1u);
    std::filesystem::remove(data / "events.log");
    std::filesystem::create_directory(data / "events.log");
    testing::internal::CaptureStdout();
    call("traceScene", kText, {"06"});
    call("traceScene", kText, {"07"});
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(refusals(out), 1u) << out;
}

TEST_F(HostCallDesktopHostTest, OnlyHttpAndHttpsLinksAreOpenedEachAsOneArgument) {
    // A stand-in for xdg-open that writes down the argument it was given.
    const std::string opened = data / "opened.txt";
    const std::string opener = data / "opener.sh";
    // The script writes the number of its arguments and the first one. A "1|" in front of the
    // whole link shows that it came unsplit.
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
    // In a shell the $( ) would run, the semicolon would end the command and the quotes would be
    // lost. The link has to arrive with all of them untouched.
    const std::string tricky = "https://example.com/hs?a=1&b=$(touch x);echo 'y'";
    call("openHighscore", kText, {tricky.c_str()});
    call("openStore", kText, {"HTTP://example.com/store"});

    // The opener runs on its own after the call has returned, so its output is polled for at most
    // 20 seconds. The steady clock is not moved by changes to the system time.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (lines(readFile(opened)).size() < 2 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto got = lines(readFile(opened));
    // The two openers may finish in either order. Sorted by byte, the link in capitals comes
    // first.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"1|HTTP://example.com/store", "1|" + tricky}));

    const auto logged = events();
    // Eleven refused links through two methods and the two that were opened make 24 events. They
    // are logged in the order of the calls, so the first opened one stands right after the 22
    // refusals.
    ASSERT_EQ(logged.size(), refused.size() * 2 + 2);
    for (std::size_t i = 0; i < refused.size() * 2; ++i) EXPECT_NE(logged[i].find("refused"), std::string::npos) << logged[i];
    EXPECT_NE(logged[refused.size() * 2].find("openHighscore opened "), std::string::npos);
}

// The player hears of a link the desktop could not open: the opener missing, failing (xdg-open
// without a browser ends with status 3), or the link refused. One that opens brings no toast.
TEST_F(HostCallDesktopHostTest, ALinkThatCannotBeOpenedIsToldInAToast) {
    registerLauncherNatives();
    const std::string ran = data / "ran.txt";
    // Writes a script that notes the link it was given and ends with the status asked for. The
    // noted line tells a case without a toast that its opener really ran.
    const auto opener = [&](const std::string& name, int status) {
        const std::string file = data / name;
        std::ofstream(file) << "#!/bin/sh\necho \"$1\" >> '" << ran << "'\nexit " << status << "\n";
        EXPECT_EQ(chmod(file.c_str(), 0755), 0);
        return file;
    };
    const std::string toast = "toast The page could not be opened short";
    const auto toasts = [&] {
        const std::vector<std::string> now = shownNow();
        return static_cast<long>(std::count(now.begin(), now.end(), toast));
    };
    const auto waitForToasts = [&](long n) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (toasts() < n && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Returns the count as it stands, not whether n was reached, so a toast too many fails the
        // comparison as well as one too few.
        return toasts();
    };

    struct Case {
        const char* what;
        std::string opener;  // empty: the default
        const char* link;
        bool toasted;
    };
    const std::vector<Case> cases = {
        {"an opener that fails", opener("failing.sh", 3), "https://example.com/scores", true},
        {"no opener at all", data / "no-such-opener", "https://example.com/scores", true},
        {"a refused link", opener("unused.sh", 0), "javascript:alert(1)", true},
        {"an opener that works", opener("working.sh", 0), "https://example.com/works", false},
    };
    // A running total over the cases, because shown is not emptied between them.
    long expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qtest::setProperty("quillory.opener", c.opener.c_str());
        // The file of noted links grows over the cases as well, so an opener has run when there
        // are more lines than before its call.
        const std::size_t ranBefore = lines(readFile(ran)).size();
        call("openHighscore", kText, {c.link});
        if (c.toasted) {
            EXPECT_EQ(waitForToasts(++expected), expected);
        } else {
            // The opener has run and ended; a failure would have been told by now.
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (lines(readFile(ran)).size() == ranBefore && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            EXPECT_EQ(toasts(), expected);
        }
    }
    const auto logged = events();
    // Just the failing opener has an exit status to report: the missing one was not started, and
    // the refused link was not handed to any opener.
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [](const std::string& line) { return line.find("ended with status 3") != std::string::npos; }),
              1) << readFile(data / "events.log");
}

TEST_F(HostCallDesktopHostTest, NullTextsNeverThrowOutOfTheHost) {
    registerLauncherNatives();
    call("showToast", "(Ljava/lang/String;Z)V", {nullptr}, 1);
    call("share", kTwoTexts, {nullptr, nullptr});
    call("showNotification", kTwoTexts, {nullptr, nullptr});
    call("traceScene", kText, {nullptr});
    call("log", kText, {nullptr});
    ASSERT_FALSE(shown.empty());
    // The two spaces have an empty text between them: the host turned null into an empty string,
    // as a null handed to the native would read "<null>".
    EXPECT_EQ(shown.front(), "toast  long");
    // The notification, the scene and the log call; the toast and the sharing leave no event.
    EXPECT_EQ(events().size(), 3u);
}

}  // namespace
