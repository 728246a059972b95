// The desktop window: the platform part that shows frames and turns mouse and keys into input.
#pragma once

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/drawing/View.h"

namespace eng {

// Lifecycle and input of a window, delivered by WindowView::pollEvents.
struct WindowEvents {
    std::function<void()> onBackground;   // minimised or hidden
    std::function<void()> onForeground;   // restored or shown again
    std::function<void()> onQuit;
    // A key pressed (its SDL key code; repeat when held down), before any release reaches the
    // dispatcher. The window's own users decide what keys mean beyond the back key.
    std::function<void(int key, bool repeat)> onKeyDown;
    // The left mouse button pressed, after the press went in as a touch.
    std::function<void()> onMouseDown;
};

// A resizable desktop window with an accelerated renderer (the software one when no other works).
// Mouse presses arrive as touch 0 in design units; Escape arrives as the back key. Whatever the
// window's size, the director letterboxes the design area into it.
class WindowView : public View {
public:
    // Opens a window; null (and a message on stderr) when no display or renderer is available.
    static std::unique_ptr<WindowView> create(const std::string& title, int width, int height);
    ~WindowView() override;
    Size pixelSize() const override;
    void present() override;
    // Handles every pending SDL event: input goes to the director's dispatcher, lifecycle changes
    // to the callbacks.
    void pollEvents(const WindowEvents& events);
    SDL_Window* window() const { return window_; }
    // Full screen at the desktop's resolution, or back to the window it was. False when refused.
    bool setFullscreen(bool on);
    bool isFullscreen() const;
    bool toggleFullscreen() { return setFullscreen(!isFullscreen()); }

private:
    WindowView() = default;
    SDL_Window* window_ = nullptr;
    bool mouseDown_ = false;
    bool hidden_ = false;
};

}  // namespace eng
