// The page's canvas: the web's platform part, which shows frames, turns the mouse, touches and
// keys into input, runs the frame loop on the browser's animation frames and tells when the page
// is hidden. Built for the web only (CanvasViewWeb.cpp).
#pragma once

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/drawing/View.h"

namespace eng {

// What the page tells the app, delivered on the main thread.
struct PageEvents {
    std::function<void()> onBackground;  // the page was hidden (another tab, a minimised window)
    std::function<void()> onForeground;  // the page shows again
    std::function<void()> afterFrame;    // after every frame drawn (and after a frame skipped while stopped)
};

// The canvas "#canvas", filling the page as the page's style sizes it; the drawing buffer follows
// that size times the device's pixel ratio, but never finer than one pixel per design unit (the
// browser scales it to the screen), and the director letterboxes the design area in it.
// The mouse's left button and the first finger down arrive as touch 0 in design units; Escape
// arrives as the back key. Sound is held (SoundPermission) until the player's first gesture in
// the page, as browsers allow it only then.
class CanvasView : public View {
public:
    // Makes the canvas's renderer (WebGL, else software); null with a message when none works.
    static std::unique_ptr<CanvasView> create(const std::string& title);
    ~CanvasView() override;
    Size pixelSize() const override;
    void present() override;
    // Handles every pending event: input to the director's dispatcher, page changes to the callbacks.
    void pollEvents();
    // Draws the first frame, then runs the frame loop on the browser's animation frames and
    // returns at once: each frame polls
    // the events, then runs the director's frame unless its loop is stopped. Frames are not run
    // while the page is hidden; a long gap counts as one frame of 0.1 s.
    void run(PageEvents events);
    bool hidden() const { return hidden_; }

private:
    CanvasView() = default;
    void toBackground();
    void toForeground();
    static void frame(void* view);
    static int visibility(int type, const void* event, void* view);
    SDL_Window* window_ = nullptr;
    PageEvents events_;
    double last_ = 0;
    int finger_ = -1;  // the finger that is touch 0, or -1
    long long fingerId_ = 0;
    bool mouseDown_ = false;
    bool hidden_ = false;
};

}  // namespace eng
