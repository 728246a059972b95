// The page's canvas: a WebGL renderer, the mouse and the first finger as touch 0, keys, the page's
// visibility and the frame loop on the browser's animation frames.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>

#include "engine/base/SoundPermission.h"
#include "engine/director/Director.h"
#include "engine/input/Input.h"
#include "engine/platform/CanvasView.h"
#include "engine/platform/SdlWindowParts.h"

// The page's first gesture: sound may start, inside it.
extern "C" EMSCRIPTEN_KEEPALIVE void eng_canvas_gesture() { eng::SoundPermission::give(); }

// The canvas's drawing buffer is at most one pixel per design unit (canvas-pixels.js).
extern "C" void canvas_limit_ratio_to_design(double designWidth, double designHeight);

namespace {

// Whether the player has touched, clicked or typed in the page yet (browsers without the
// activation API let sound start at any time).
EM_JS(int, page_was_touched, (), {
    return !navigator.userActivation || navigator.userActivation.hasBeenActive ? 1 : 0;
});

// Tells eng_canvas_gesture of the first gesture: the events a browser takes as one (a touch's
// end, not its start), while it is one.
EM_JS(void, watch_first_gesture, (), {
    var kinds = ["touchend", "pointerup", "mousedown", "keydown", "click"];
    function gesture() {
        if (navigator.userActivation && !navigator.userActivation.isActive) return;
        kinds.forEach(function (kind) { document.removeEventListener(kind, gesture, true); });
        Module["_eng_canvas_gesture"]();
    }
    kinds.forEach(function (kind) { document.addEventListener(kind, gesture, true); });
});

}  // namespace

namespace eng {

std::unique_ptr<CanvasView> CanvasView::create(const std::string& title) {
    // A browser refuses sound (and says so in its console) until the player's first gesture:
    // the sound device is opened in that gesture.
    if (!page_was_touched()) {
        SoundPermission::hold();
        watch_first_gesture();
    }
    // Touches are handled as touches; SDL must not also send them as mouse presses.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // Keys reach the page too (the browser's own shortcuts keep working).
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
    if (!initVideo()) return nullptr;
    std::unique_ptr<CanvasView> view(new (std::nothrow) CanvasView());
    if (!view) return nullptr;
    double cssWidth = 0, cssHeight = 0;
    emscripten_get_element_css_size("#canvas", &cssWidth, &cssHeight);
    const int width = cssWidth >= 1 ? static_cast<int>(cssWidth) : 450;
    const int height = cssHeight >= 1 ? static_cast<int>(cssHeight) : 750;
    // Resizable: SDL then follows the canvas's style size when the page changes size.
    view->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!view->window_) {
        std::fprintf(stderr, "error: cannot use the canvas: %s\n", SDL_GetError());
        return nullptr;
    }
    view->renderer_ = createWindowRenderer(view->window_);
    if (!view->renderer_) {
        std::fprintf(stderr, "error: no renderer for the canvas: %s\n", SDL_GetError());
        return nullptr;
    }
    // After SDL's own handlers: the page's visibility is acted on at once, not at the next frame,
    // since a hidden page gets no animation frames.
    emscripten_set_visibilitychange_callback(view.get(), 0, [](int type, const EmscriptenVisibilityChangeEvent* e, void* v) {
        return static_cast<EM_BOOL>(visibility(type, e, v));
    });
    // Asked in code of the page's script, not by evaluating a string: the page's content security
    // policy allows no eval.
    view->hidden_ = EM_ASM_INT({ return document.hidden ? 1 : 0; }) != 0;
    return view;
}

CanvasView::~CanvasView() {
    emscripten_set_visibilitychange_callback(nullptr, 0, nullptr);
    destroyRenderer();
    if (window_) SDL_DestroyWindow(window_);
}

Size CanvasView::pixelSize() const { return windowPixelSize(renderer_.get(), window_); }

void CanvasView::present() { presentWindow(renderer_.get()); }

int CanvasView::visibility(int, const void* event, void* v) {
    auto* view = static_cast<CanvasView*>(v);
    const auto* e = static_cast<const EmscriptenVisibilityChangeEvent*>(event);
    if (e->hidden) view->toBackground();
    else view->toForeground();
    return 0;
}

void CanvasView::toBackground() {
    if (hidden_) return;
    hidden_ = true;
    InputDispatcher& input = Director::instance().input();
    // A press cannot end while the page is away.
    if (mouseDown_ || finger_ >= 0) {
        mouseDown_ = false;
        finger_ = -1;
        input.touchCancelled(0);
    }
    if (events_.onBackground) events_.onBackground();
    if (events_.afterFrame) events_.afterFrame();
}

void CanvasView::toForeground() {
    if (!hidden_) return;
    hidden_ = false;
    last_ = emscripten_get_now();
    if (events_.onForeground) events_.onForeground();
}

void CanvasView::pollEvents() {
    InputDispatcher& input = Director::instance().input();
    // Mouse positions come in canvas points (its style size); the drawing buffer has the device's
    // pixels.
    const auto toDesign = [this](float x, float y) { return windowPointToDesign(window_, pixelSize(), x, y); };
    // A finger's position comes as a fraction of the canvas.
    const auto fingerToDesign = [this, &toDesign](float fx, float fy) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        return toDesign(fx * static_cast<float>(ww), fy * static_cast<float>(wh));
    };

    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.which == SDL_TOUCH_MOUSEID) break;
                if (e.button.button == SDL_BUTTON_LEFT && !mouseDown_ && finger_ < 0) {
                    mouseDown_ = true;
                    input.touchBegan(0, toDesign(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
                }
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                if (mouseDown_)
                    input.touchMoved(0, toDesign(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.which == SDL_TOUCH_MOUSEID) break;
                if (e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
                    mouseDown_ = false;
                    input.touchEnded(0, toDesign(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
                }
                break;
            // One finger at a time, like the mouse: the first one down is touch 0 until it lifts.
            case SDL_FINGERDOWN:
                if (finger_ < 0 && !mouseDown_) {
                    finger_ = 0;
                    fingerId_ = static_cast<long long>(e.tfinger.fingerId);
                    input.touchBegan(0, fingerToDesign(e.tfinger.x, e.tfinger.y));
                }
                break;
            case SDL_FINGERMOTION:
                if (finger_ >= 0 && static_cast<long long>(e.tfinger.fingerId) == fingerId_)
                    input.touchMoved(0, fingerToDesign(e.tfinger.x, e.tfinger.y));
                break;
            case SDL_FINGERUP:
                if (finger_ >= 0 && static_cast<long long>(e.tfinger.fingerId) == fingerId_) {
                    finger_ = -1;
                    input.touchEnded(0, fingerToDesign(e.tfinger.x, e.tfinger.y));
                }
                break;
            case SDL_KEYUP:
                input.keyReleased(inputKeyCode(e.key.keysym.sym));
                break;
            default: break;
        }
    }
}

void CanvasView::frame(void* v) {
    auto* view = static_cast<CanvasView*>(v);
    Director& director = Director::instance();
    view->pollEvents();
    const double now = emscripten_get_now();
    double dt = (now - view->last_) / 1000.0;
    view->last_ = now;
    if (!view->hidden_ && director.isLoopRunning() && !director.endRequested()) {
        // A long stall (a busy tab, a debugger) must not make every action jump to its end.
        if (dt > 0.1) dt = 0.1;
        if (dt < 0) dt = 0;
        director.stepFrame(dt);
    }
    if (view->events_.afterFrame) view->events_.afterFrame();
}

void CanvasView::run(PageEvents events) {
    events_ = std::move(events);
    // The app has set its design resolution by now.
    const Size design = Director::instance().designSize();
    canvas_limit_ratio_to_design(design.width, design.height);
    last_ = emscripten_get_now();
    // The browser's animation frames pace the loop; main() returns and the page keeps running.
    emscripten_set_main_loop_arg(&CanvasView::frame, this, 0, 0);
    // The first frame is drawn now rather than at the next animation frame.
    frame(this);
}

}  // namespace eng
