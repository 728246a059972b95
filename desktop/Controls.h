// The desktop's keys and mouse beyond what the window itself turns into touches and the back key.
#pragma once

namespace eng {
struct WindowEvents;
class WindowView;
}

namespace desktop {

// Binds the keys of desktop play to the window's events: on the play screen the arrows, Space and
// Enter for the board cursor and P or Escape for the pause button; over a panel and off the play
// screen the arrows, Space and Enter for the button focus; Tab and Shift+Tab for the button focus
// everywhere; Backspace to close a title-screen panel; F11 for full screen. A mouse click
// hides the cursor and the focus.
void bindControls(eng::WindowEvents& events, eng::WindowView& window);

}  // namespace desktop
