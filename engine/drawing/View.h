// Views: where frames are drawn and input comes from. A window for the app, offscreen for tests.
#pragma once

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/base/Types.h"
#include "engine/drawing/Renderer.h"

namespace eng {

// Something the director draws into.
class View {
public:
    virtual ~View();
    // Size of the drawing surface in pixels.
    virtual Size pixelSize() const = 0;
    Renderer& renderer() { return *renderer_; }
    SDL_Renderer* sdlRenderer() const { return renderer_ ? renderer_->sdl() : nullptr; }
    // Shows the finished frame.
    virtual void present() = 0;

protected:
    View() = default;
    // Closes the renderer (the pictures' copies on it go with it); derived views call it before
    // they destroy what the renderer draws into.
    void destroyRenderer();
    std::unique_ptr<Renderer> renderer_;
};

// A software-rendered surface of a fixed size, for tests and tools; frames can be saved as PNG.
class OffscreenView : public View {
public:
    // A surface of the size; null when SDL cannot make one.
    static std::unique_ptr<OffscreenView> create(int width, int height);
    ~OffscreenView() override;
    Size pixelSize() const override;
    void present() override {}
    // Writes the last drawn frame to a PNG file; returns success.
    bool saveScreenshot(const std::string& path) const;
    // The pixel at (x, y), origin top left, of the last drawn frame.
    Color4B pixel(int x, int y) const;
    SDL_Surface* surface() const { return surface_; }

private:
    OffscreenView() = default;
    SDL_Surface* surface_ = nullptr;
};

// Starts SDL's video subsystem once; returns success.
bool initVideo();

}  // namespace eng
