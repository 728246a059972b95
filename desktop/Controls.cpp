// The desktop's keys: keyboard play on the board and on the buttons, pause and full screen.
#include "Controls.h"

#include <SDL.h>

#include "ButtonFocus.h"
#include "KeyboardCursor.h"
#include "app/AppShell.h"
#include "app/ShownScene.h"
#include "engine/platform/WindowView.h"
#include "scenes/SceneMenu.h"

namespace desktop {

namespace {

// An arrow: the button focus over a panel and off the play screen, else the board's cursor.
void arrow(KeyboardCursor::Key key, eng::FocusMove move) {
    if (ButtonFocus::takesArrows()) {
        ButtonFocus::instance().move(move);
        return;
    }
    ButtonFocus::instance().hide();
    KeyboardCursor::instance().press(key);
}

// Space or Enter: presses the framed button, else taps the cell under the cursor. Over a panel it
// never taps the board, whose cells lie under the panel's buttons.
void tapKey() {
    ButtonFocus& focus = ButtonFocus::instance();
    if (ButtonFocus::takesArrows() || focus.isShown()) {
        focus.press();
        return;
    }
    KeyboardCursor::instance().press(KeyboardCursor::Key::Tap);
}

// Tab and Shift+Tab: the button focus, on the play screen's own buttons too; the board's cursor
// hides meanwhile, and the next arrow shows it again where it was.
void tabKey(bool back) {
    if (!ButtonFocus::takesArrows()) KeyboardCursor::instance().hide();
    ButtonFocus::instance().move(back ? eng::FocusMove::Previous : eng::FocusMove::Next);
}

// Backspace over a title-screen panel. Such a panel's only way out is a tap beside it, which a
// player on the keys cannot make, and Escape is the back key, which leaves an open panel alone:
// Backspace makes that tap (the screen's bottom-left corner lies outside every panel). Nothing
// when no panel is open on the title screen.
void closeTitlePanel() {
    if (AppShell::is_in_game) return;
    auto* menu = dynamic_cast<SceneMenu*>(shownLayer());
    if (menu && menu->openDialog) tapWithKeys({4.0f, 4.0f});
}

}  // namespace

void bindControls(eng::WindowEvents& events, eng::WindowView& window) {
    events.onMouseDown = [] {
        KeyboardCursor::instance().hide();
        ButtonFocus::instance().hide();
    };
    events.onKeyDown = [&window](int key, bool repeat) {
        using Key = KeyboardCursor::Key;
        using eng::FocusMove;
        switch (key) {
            // Held arrows and Tab walk on; a held tap, pause or switch counts once.
            case SDLK_LEFT: arrow(Key::Left, FocusMove::Left); break;
            case SDLK_RIGHT: arrow(Key::Right, FocusMove::Right); break;
            case SDLK_UP: arrow(Key::Up, FocusMove::Up); break;
            case SDLK_DOWN: arrow(Key::Down, FocusMove::Down); break;
            case SDLK_TAB: tabKey((SDL_GetModState() & KMOD_SHIFT) != 0); break;
            case SDLK_SPACE:
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
                if (!repeat) tapKey();
                break;
            case SDLK_p:
                if (!repeat) KeyboardCursor::instance().press(Key::Pause);
                break;
            // On the play screen Escape is the pause button, as P; elsewhere it stays the back
            // key, which the window hands the game when it is released.
            case SDLK_ESCAPE:
                if (!repeat && AppShell::is_in_game) KeyboardCursor::instance().press(Key::Pause);
                break;
            case SDLK_BACKSPACE:
                if (!repeat) closeTitlePanel();
                break;
            case SDLK_F11:
                if (!repeat) window.toggleFullscreen();
                break;
            default: break;
        }
    };
}

}  // namespace desktop
