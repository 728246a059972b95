// A recording host activity inside the test process: a small Java VM stand-in behind the real JNI
// calls of the host bridge, so that game tests see every toast and trace without a JVM.
#pragma once

#include <jni.h>

#include <cstdarg>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/host/HostCall.h"
#include "platform/HostText.h"

namespace gametest {

// Answers the JNI functions the bridge and the engine's host lookup use (GetEnv, FindClass,
// GetStaticMethodID, NewString and NewStringUTF, the static calls, GetStringChars and
// GetStringUTFChars, DeleteLocalRef and the
// exception checks) for one class, com.velmora.quillory.AppActivity, with the static methods of
// the real host activity. Each call is recorded as the tests' Java recording host does it:
// "method|arg1|arg2", a flag as "true" or "false". Unknown classes and methods fail as the JVM
// fails them, with a pending exception. Local references are counted, so a test can check that
// the bridge released every one. Main thread only; install() hands it to the engine's lookup.
class RecordingHost {
public:
    static RecordingHost& instance() {
        static RecordingHost host;
        return host;
    }

    void install() { eng::HostCall::setJavaVM(&vm_); }
    static void uninstall() { eng::HostCall::setJavaVM(nullptr); }

    // The calls recorded since the last take, then forgets them.
    std::vector<std::string> takeCalls() {
        std::vector<std::string> out;
        out.swap(calls_);
        return out;
    }
    const std::vector<std::string>& calls() const { return calls_; }
    // Local references handed out and not yet deleted.
    int liveLocalRefs() const { return live_; }

    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

private:
    struct Method {
        std::string name;
        std::string signature;
    };
    // The objects the bridge gets: strings and the host class, only ever as local references.
    struct Object : _jstring {
        std::string text;
        std::vector<jchar> utf16;
        const std::vector<jchar>& units() {
            const std::u16string u = HostText::fromUtf8(text);
            utf16.assign(u.begin(), u.end());
            return utf16;
        }
    };
    struct ClassObject : _jclass {};

    RecordingHost() {
        invoke_.GetEnv = [](JavaVM*, void** env, jint) -> jint {
            *env = &instance().env_;
            return JNI_OK;
        };
        invoke_.AttachCurrentThread = [](JavaVM*, void** env, void*) -> jint {
            *env = &instance().env_;
            return JNI_OK;
        };
        invoke_.DetachCurrentThread = [](JavaVM*) -> jint { return JNI_OK; };
        vm_.functions = &invoke_;

        native_.ExceptionCheck = [](JNIEnv*) -> jboolean { return instance().pending_ ? JNI_TRUE : JNI_FALSE; };
        native_.ExceptionClear = [](JNIEnv*) { instance().pending_ = false; };
        native_.FindClass = [](JNIEnv*, const char* name) -> jclass {
            RecordingHost& h = instance();
            if (!name || std::string(name) != "com/velmora/quillory/AppActivity") {
                h.pending_ = true;  // NoClassDefFoundError
                return nullptr;
            }
            h.classes_.emplace_back();
            ++h.live_;
            return &h.classes_.back();
        };
        native_.GetStaticMethodID = [](JNIEnv*, jclass, const char* name, const char* sig) -> jmethodID {
            RecordingHost& h = instance();
            for (const auto& m : h.methods_)
                if (name && sig && m->name == name && m->signature == sig) return reinterpret_cast<jmethodID>(m.get());
            h.pending_ = true;  // NoSuchMethodError
            return nullptr;
        };
        native_.DeleteLocalRef = [](JNIEnv*, jobject obj) {
            if (obj) --instance().live_;
        };
        native_.NewStringUTF = [](JNIEnv*, const char* utf) -> jstring { return instance().newObject(utf ? utf : ""); };
        native_.GetStringUTFChars = [](JNIEnv*, jstring s, jboolean* isCopy) -> const char* {
            if (isCopy) *isCopy = JNI_FALSE;
            return s ? static_cast<Object*>(s)->text.c_str() : nullptr;
        };
        native_.ReleaseStringUTFChars = [](JNIEnv*, jstring, const char*) {};
        // The bridge speaks UTF-16 with the host; the record keeps the UTF-8 the game meant.
        native_.NewString = [](JNIEnv*, const jchar* units, jsize length) -> jstring {
            return instance().newObject(HostText::toUtf8(std::u16string(units, units + length)));
        };
        native_.GetStringLength = [](JNIEnv*, jstring s) -> jsize {
            return s ? static_cast<jsize>(static_cast<Object*>(s)->units().size()) : 0;
        };
        native_.GetStringChars = [](JNIEnv*, jstring s, jboolean* isCopy) -> const jchar* {
            if (isCopy) *isCopy = JNI_FALSE;
            return s ? static_cast<Object*>(s)->units().data() : nullptr;
        };
        native_.ReleaseStringChars = [](JNIEnv*, jstring, const jchar*) {};
        native_.CallStaticVoidMethodV = [](JNIEnv*, jclass, jmethodID id, va_list args) {
            instance().record(id, args);
        };
        native_.CallStaticObjectMethodV = [](JNIEnv*, jclass, jmethodID id, va_list args) -> jobject {
            RecordingHost& h = instance();
            h.record(id, args);
            return static_cast<_jobject*>(h.newObject("test-device"));
        };
        env_.functions = &native_;

        for (const char* text : {"traceScene", "traceGameClick", "traceButton", "openHighscore", "openStore", "log"})
            addMethod(text, "(Ljava/lang/String;)V");
        for (const char* twoTexts : {"share", "showNotification"})
            addMethod(twoTexts, "(Ljava/lang/String;Ljava/lang/String;)V");
        addMethod("showToast", "(Ljava/lang/String;Z)V");
        addMethod("showLoading", "(Z)V");
        addMethod("getDeviceId", "()Ljava/lang/String;");
    }

    void addMethod(const char* name, const char* signature) {
        methods_.push_back(std::make_unique<Method>(Method{name, signature}));
    }

    Object* newObject(const std::string& text) {
        objects_.emplace_back();
        objects_.back().text = text;
        ++live_;
        return &objects_.back();
    }

    // Reads the arguments by the method's signature: texts (L...;) and flags (Z).
    void record(jmethodID id, va_list args) {
        const Method* m = reinterpret_cast<const Method*>(id);
        std::string line = m->name;
        const std::string& sig = m->signature;
        for (std::size_t i = 1; i < sig.size() && sig[i] != ')'; ++i) {
            if (sig[i] == 'Z') {
                // A jboolean travels through "..." as an int.
                line += va_arg(args, int) ? "|true" : "|false";
            } else if (sig[i] == 'L') {
                jstring s = va_arg(args, jstring);
                line += "|" + (s ? static_cast<Object*>(s)->text : std::string("<null>"));
                i = sig.find(';', i);
            }
        }
        calls_.push_back(line);
    }

    JavaVM vm_{};
    JNIInvokeInterface_ invoke_{};
    JNIEnv env_{};
    JNINativeInterface_ native_{};
    std::vector<std::unique_ptr<Method>> methods_;
    // Stable addresses, kept until the process ends (a test run makes a few hundred).
    std::deque<Object> objects_;
    std::deque<ClassObject> classes_;
    std::vector<std::string> calls_;
    int live_ = 0;
    bool pending_ = false;
};

}  // namespace gametest
