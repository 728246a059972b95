// The desktop's host side: the JVM with the host activity class, and the natives it calls back.
#pragma once

#include <string>

namespace desktop {

// Starts the Java runtime with the desktop host classes on the class path and registers the
// natives through which the host shows toasts, the busy indicator and copies to the clipboard.
// Returns false (with a note on stderr) when no Java runtime is installed: the host bridge then
// finds no class and does nothing, as on a phone without the host.
bool startHost(const std::string& classesDir, const std::string& dataDir);

}  // namespace desktop
