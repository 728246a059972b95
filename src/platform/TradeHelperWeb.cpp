// The host bridge in a web page: the same calls, answered by the page's host (web/host.js, the
// object `QuilloryHost` of the page). When the page has no host, or no such method, a call does
// nothing, as a failed lookup does over JNI. Texts go over as UTF-8 and arrive as the page's
// strings (a broken byte as U+FFFD).
#include "platform/TradeHelper.h"

#include <emscripten.h>

#include <string>

namespace {

EM_JS(void, quillory_host_call, (const char* method, const char* first, const char* second, int flag), {
    var host = typeof QuilloryHost === "object" ? QuilloryHost : null;
    var name = UTF8ToString(method);
    if (!host || typeof host[name] !== "function") return;
    try {
        host[name](first ? UTF8ToString(first) : "", second ? UTF8ToString(second) : "", flag !== 0);
    } catch (e) {
        console.warn("[host] " + name + " failed: " + e);
    }
});

// Writes the host's device identifier into the buffer (cut to fit); returns its length in bytes.
EM_JS(int, quillory_host_device_id, (char* buffer, int size), {
    var host = typeof QuilloryHost === "object" ? QuilloryHost : null;
    if (!host || typeof host.getDeviceId !== "function") return 0;
    var id;
    try {
        id = host.getDeviceId();
    } catch (e) {
        console.warn("[host] getDeviceId failed: " + e);
        return 0;
    }
    if (typeof id !== "string") return 0;
    return stringToUTF8(id, buffer, size);
});

void call(const char* method, const char* first = nullptr, const char* second = nullptr, bool flag = false) {
    // A null text is sent as an empty one.
    quillory_host_call(method, first ? first : "", second ? second : "", flag ? 1 : 0);
}

}  // namespace

std::string TradeHelper::getDeviceId() {
    char buffer[256] = {};
    const int n = quillory_host_device_id(buffer, static_cast<int>(sizeof buffer));
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

void TradeHelper::showAdmob(bool) {}

void TradeHelper::showIntertitial() {}

void TradeHelper::traceScene(const char* label) { call("traceScene", label); }

void TradeHelper::traceGameClick(const char* label) { call("traceGameClick", label); }

void TradeHelper::traceButton(const char* label) { call("traceButton", label); }

void TradeHelper::showToast(const char* text, bool flag) { call("showToast", text, nullptr, flag); }

void TradeHelper::share(const char* text, const char* link) { call("share", text, link); }

void TradeHelper::openHighscore(const char* link) { call("openHighscore", link); }

void TradeHelper::openStore(const char* link) { call("openStore", link); }

void TradeHelper::showNotification(const char* text, const char* link) { call("showNotification", text, link); }

void TradeHelper::showLoading(bool shown) { call("showLoading", nullptr, nullptr, shown); }

void TradeHelper::log(const char* line) { call("log", line); }
