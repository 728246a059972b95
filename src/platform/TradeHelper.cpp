// The host bridge over JNI: look the method up, convert the texts, call, release the references.
#include "platform/TradeHelper.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/host/HostCall.h"
#include "platform/HostText.h"
#include "platform/JavaText.h"

const char* const AppActivityClassName = "com.velmora.quillory.AppActivity";

namespace {

constexpr const char* kText = "(Ljava/lang/String;)V";
constexpr const char* kTwoTexts = "(Ljava/lang/String;Ljava/lang/String;)V";

// The texts of one call as host strings, in argument order, released in that order and then the
// class reference. A text that cannot be converted (the VM is out of memory) cancels the call.
class Call {
public:
    Call(const char* method, const char* signature, std::initializer_list<const char*> texts) {
        if (!eng::HostCall::findStatic(m_, AppActivityClassName, method, signature)) return;
        for (const char* t : texts) {
            // NewStringUTF would read JNI's modified UTF-8: a four-byte character would arrive
            // garbled and a broken byte unchecked.
            const std::u16string text = HostText::fromUtf8(t ? t : "");
            const std::vector<jchar> units(text.begin(), text.end());
            jstring s = m_.env->NewString(units.data(), static_cast<jsize>(units.size()));
            if (!s) {
                m_.env->ExceptionClear();
                failed_ = true;
                return;
            }
            strings_[count_++] = s;
        }
    }
    ~Call() {
        if (!m_.env) return;
        // A host method that threw is over as far as the game is concerned.
        if (m_.env->ExceptionCheck()) m_.env->ExceptionClear();
        for (int i = 0; i < count_; ++i) m_.env->DeleteLocalRef(strings_[i]);
        m_.env->DeleteLocalRef(m_.cls);
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    bool ready() const { return m_.env && !failed_; }
    JNIEnv* env() const { return m_.env; }
    jclass cls() const { return m_.cls; }
    jmethodID method() const { return m_.method; }
    jstring text(int i) const { return strings_[i]; }

private:
    eng::HostMethod m_;
    jstring strings_[2] = {nullptr, nullptr};
    int count_ = 0;
    bool failed_ = false;
};

void callWithText(const char* method, const char* text) {
    Call call(method, kText, {text});
    if (call.ready()) call.env()->CallStaticVoidMethod(call.cls(), call.method(), call.text(0));
}

void callWithTwoTexts(const char* method, const char* first, const char* second) {
    Call call(method, kTwoTexts, {first, second});
    if (call.ready()) call.env()->CallStaticVoidMethod(call.cls(), call.method(), call.text(0), call.text(1));
}

}  // namespace

std::string TradeHelper::getDeviceId() {
    Call call("getDeviceId", "()Ljava/lang/String;", {});
    if (!call.ready()) return std::string();
    JNIEnv* env = call.env();
    jobject result = env->CallStaticObjectMethod(call.cls(), call.method());
    if (env->ExceptionCheck()) env->ExceptionClear();
    if (!result) return std::string();
    std::string id = javaText(env, static_cast<jstring>(result));
    env->DeleteLocalRef(result);
    return id;
}

void TradeHelper::showAdmob(bool) {}

void TradeHelper::showIntertitial() {}

void TradeHelper::traceScene(const char* label) { callWithText("traceScene", label); }

void TradeHelper::traceGameClick(const char* label) { callWithText("traceGameClick", label); }

void TradeHelper::traceButton(const char* label) { callWithText("traceButton", label); }

void TradeHelper::showToast(const char* text, bool flag) {
    Call call("showToast", "(Ljava/lang/String;Z)V", {text});
    if (call.ready())
        call.env()->CallStaticVoidMethod(call.cls(), call.method(), call.text(0), static_cast<jboolean>(flag ? JNI_TRUE : JNI_FALSE));
}

void TradeHelper::share(const char* text, const char* link) { callWithTwoTexts("share", text, link); }

void TradeHelper::openHighscore(const char* link) { callWithText("openHighscore", link); }

void TradeHelper::openStore(const char* link) { callWithText("openStore", link); }

void TradeHelper::showNotification(const char* text, const char* link) { callWithTwoTexts("showNotification", text, link); }

void TradeHelper::showLoading(bool shown) {
    Call call("showLoading", "(Z)V", {});
    if (call.ready()) call.env()->CallStaticVoidMethod(call.cls(), call.method(), static_cast<jboolean>(shown ? JNI_TRUE : JNI_FALSE));
}

void TradeHelper::log(const char* line) { callWithText("log", line); }
