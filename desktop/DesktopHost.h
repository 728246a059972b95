// The desktop's host side: the JVM with the host activity class, and the natives it calls back.
#pragma once

#include <functional>
#include <string>

namespace desktop {

// Starts the Java runtime with the desktop host classes on the class path, on a thread of its
// own, and returns at once; there it registers the natives through which the host shows toasts,
// the busy indicator and copies to the clipboard, then runs `ready`. A host call made before that
// waits for it. Without a Java runtime a note goes to stderr and the host bridge finds no class
// and does nothing, as on a phone without the host.
void startHost(const std::string& classesDir, const std::string& dataDir, std::function<void()> ready = {});
// Waits until the start has ended; the launcher calls it before it shuts down.
void finishHostStart();

}  // namespace desktop
