// The desktop window: an accelerated renderer, mouse as touch 0, keys, and the app's lifecycle.
#include <cstdio>

#include "engine/base/Files.h"
#include "engine/director/Director.h"
#include "engine/input/Input.h"
#include "engine/platform/SdlWindowParts.h"
#include "engine/platform/WindowView.h"

namespace eng {

// Opens an SDL window with its renderer and turns SDL's event queue into touch and key input for
// the director's dispatcher and callbacks for the app. Creation runs in steps, and a step that
// fails returns null while the destructor releases what was already made. The pressed and hidden
// flags outlive a poll, so a press begun in one call can be moved, ended or cancelled in a later
// one.
std::unique_ptr<WindowView> WindowView::create(const std::string& title, int width, int height) {
    if (!initVideo()) return nullptr;
    // One bad dimension replaces both: 800 by 0 opens at 450 by 750.
    if (width <= 0 || height <= 0) {
        width = 450;
        height = 750;
    }
    std::unique_ptr<WindowView> view(new (std::nothrow) WindowView());
    if (!view) return nullptr;
    view->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!view->window_) {
        std::fprintf(stderr, "error: cannot open a window: %s\n", SDL_GetError());
        return nullptr;
    }
    view->renderer_ = createWindowRenderer(view->window_);
    if (!view->renderer_) {
        std::fprintf(stderr, "error: no renderer for the window: %s\n", SDL_GetError());
        return nullptr;  // the destructor closes the window
    }
    return view;
}

WindowView::~WindowView() {
    // The renderer belongs to the window, so it must go first. The window is null here when
    // opening it failed in create().
    destroyRenderer();
    if (window_) SDL_DestroyWindow(window_);
}

Size WindowView::pixelSize() const { return windowPixelSize(renderer_.get(), window_); }

void WindowView::present() { presentWindow(renderer_.get()); }

bool WindowView::setFullscreen(bool on) {
    if (!window_) return false;
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        warn(std::string("cannot ") + (on ? "enter" : "leave") + " full screen: " + SDL_GetError());
        return false;
    }
    return true;
}

bool WindowView::isFullscreen() const {
    // The desktop full-screen flag includes the plain full-screen bit, so testing for non-zero
    // matches either mode.
    return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void WindowView::pollEvents(const WindowEvents& events) {
    InputDispatcher& input = Director::instance().input();
    // Mouse positions come in window points; on a high-DPI screen the renderer has more pixels.
    const auto toDesign = [this](int x, int y) {
        return windowPointToDesign(window_, pixelSize(), static_cast<float>(x), static_cast<float>(y));
    };
    // The hidden flag lets only the first of several events through: minimised followed by hidden
    // calls onBackground once.
    const auto toBackground = [&] {
        if (hidden_) return;
        hidden_ = true;
        if (mouseDown_) {  // a press cannot end while the window is away
            // With the flag cleared, a button release that arrives later is ignored, so a
            // cancelled touch does not also end.
            mouseDown_ = false;
            input.touchCancelled(0);
        }
        if (events.onBackground) events.onBackground();
    };
    const auto toForeground = [&] {
        if (!hidden_) return;
        hidden_ = false;
        if (events.onForeground) events.onForeground();
    };

    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                if (events.onQuit) events.onQuit();
                break;
            case SDL_MOUSEBUTTONDOWN:
                // A second left press before the release is dropped, so touch 0 cannot begin
                // twice; onMouseDown follows the dispatcher and runs for accepted presses only.
                if (e.button.button == SDL_BUTTON_LEFT && !mouseDown_) {
                    mouseDown_ = true;
                    input.touchBegan(0, toDesign(e.button.x, e.button.y));
                    if (events.onMouseDown) events.onMouseDown();
                }
                break;
            case SDL_MOUSEMOTION:
                // Plain hovering is not input: motion counts only between press and release.
                if (mouseDown_) input.touchMoved(0, toDesign(e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
                    mouseDown_ = false;
                    input.touchEnded(0, toDesign(e.button.x, e.button.y));
                }
                break;
            case SDL_KEYDOWN:
                // Key presses go to the callback alone, with auto-repeats marked; the dispatcher
                // hears of a key when it is released.
                if (events.onKeyDown) events.onKeyDown(static_cast<int>(e.key.keysym.sym), e.key.repeat != 0);
                break;
            case SDL_KEYUP:
                input.keyReleased(inputKeyCode(e.key.keysym.sym));
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_MINIMIZED:
                    case SDL_WINDOWEVENT_HIDDEN: toBackground(); break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SHOWN: toForeground(); break;
                    default: break;
                }
                break;
            default: break;
        }
    }
}

}  // namespace eng
