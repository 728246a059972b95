// The bridge to the host activity: toasts, busy indicator, sharing, pages, tracing, device id.
#pragma once

#include <string>

// The host activity class, in dotted form; on the desktop every bridge call looks its method up
// on it, and the launcher registers its natives there.
extern const char* const AppActivityClassName;

// Static calls into the host activity's static Java methods through JNI, synchronous, on the
// calling (main) thread. Each call looks its method up anew; when the lookup fails (no Java VM,
// no host class, no such method) the call does nothing. Texts are UTF-8; a null text is sent as
// an empty one.
class TradeHelper {
public:
    TradeHelper() = delete;

    // The host's identifier of this device; an empty text when the host cannot be reached or
    // returns none.
    static std::string getDeviceId();
    // Does nothing.
    static void showAdmob(bool show);
    // Does nothing.
    static void showIntertitial();
    // Traces a scene label for analytics.
    static void traceScene(const char* label);
    // Traces the label of a tapped promotion slot.
    static void traceGameClick(const char* label);
    // Traces a button label.
    static void traceButton(const char* label);
    // Shows a short message; the flag goes to the host unchanged.
    static void showToast(const char* text, bool flag);
    // Offers a message and a link to the phone's sharing, message first.
    static void share(const char* text, const char* link);
    // Opens the highscore page.
    static void openHighscore(const char* link);
    // Opens a store page.
    static void openStore(const char* link);
    // Shows a notice leading to a link, notice first.
    static void showNotification(const char* text, const char* link);
    // Shows (true) or hides (false) the busy indicator.
    static void showLoading(bool shown);
    // Hands a line to the host's log.
    static void log(const char* line);
};
