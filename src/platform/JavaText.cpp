// Reading a Java string through its UTF-16 units: JNI's own "UTF" form would split a four-byte
// character into two halves.
#include "platform/JavaText.h"

#include "platform/HostText.h"

std::string javaText(JNIEnv* env, jstring text) {
    if (!env || !text) return {};
    const jsize length = env->GetStringLength(text);
    const jchar* chars = env->GetStringChars(text, nullptr);
    if (!chars) {
        env->ExceptionClear();
        return {};
    }
    std::string out = HostText::toUtf8(std::u16string(chars, chars + length));
    env->ReleaseStringChars(text, chars);
    return out;
}
