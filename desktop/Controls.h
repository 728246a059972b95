// The desktop's keys and mouse beyond what the window itself turns into touches and the back key.
#pragma once

namespace eng {
struct WindowEvents;
class WindowView;
}

namespace desktop {

// Binds the keys of desktop play to the window's events: the arrows, Space and Enter for the board
// cursor, P for the pause button, F11 for full screen; a mouse click hides the cursor.
void bindControls(eng::WindowEvents& events, eng::WindowView& window);

}  // namespace desktop
