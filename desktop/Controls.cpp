// The desktop's keys: keyboard play on the board, pause and full screen.
#include "Controls.h"

#include <SDL.h>

#include "KeyboardCursor.h"
#include "engine/platform/WindowView.h"

namespace desktop {

void bindControls(eng::WindowEvents& events, eng::WindowView& window) {
    events.onMouseDown = [] { KeyboardCursor::instance().mouseClicked(); };
    events.onKeyDown = [&window](int key, bool repeat) {
        using Key = KeyboardCursor::Key;
        KeyboardCursor& cursor = KeyboardCursor::instance();
        switch (key) {
            // Held arrows walk on; a held tap, pause or switch counts once.
            case SDLK_LEFT: cursor.press(Key::Left); break;
            case SDLK_RIGHT: cursor.press(Key::Right); break;
            case SDLK_UP: cursor.press(Key::Up); break;
            case SDLK_DOWN: cursor.press(Key::Down); break;
            case SDLK_SPACE:
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
                if (!repeat) cursor.press(Key::Tap);
                break;
            case SDLK_p:
                if (!repeat) cursor.press(Key::Pause);
                break;
            case SDLK_F11:
                if (!repeat) window.toggleFullscreen();
                break;
            default: break;
        }
    };
}

}  // namespace desktop
