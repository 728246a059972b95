// Views: the offscreen software surface of tests and the start-up of SDL's video.
#include "engine/drawing/View.h"

#include "engine/base/Files.h"

#include <SDL_image.h>

#include <cstdio>
#include <cstring>


namespace eng {

View::~View() = default;

void View::destroyRenderer() { renderer_.reset(); }

bool initVideo() {
    // The static runs the lambda once, on the first call, and keeps its result: later calls, even
    // after a failure, return the same answer without trying again.
    static const bool ok = [] {
        if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "error: SDL video cannot start: %s\n", SDL_GetError());
            return false;
        }
        return true;
    }();
    return ok;
}

std::unique_ptr<OffscreenView> OffscreenView::create(int width, int height) {
    // A size out of range gives null without a message, unlike the SDL failures below. At the
    // upper limit a row takes 16384 * 4 = 65536 bytes.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
    std::unique_ptr<OffscreenView> view(new (std::nothrow) OffscreenView());
    if (!view) return nullptr;
    // RGB888: a PNG written from it carries no alpha channel of its own.
    view->surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    if (!view->surface_) {
        std::fprintf(stderr, "error: no offscreen surface: %s\n", SDL_GetError());
        return nullptr;
    }
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(view->surface_);
    if (!sdl) {
        std::fprintf(stderr, "error: no software renderer: %s\n", SDL_GetError());
        return nullptr;  // the destructor frees the surface
    }
    view->renderer_ = std::make_unique<Renderer>(sdl);
    return view;
}

OffscreenView::~OffscreenView() {
    // The renderer draws into surface_, so it must go first; the base destructor would release it
    // only after this body had freed the surface.
    destroyRenderer();
    if (surface_) SDL_FreeSurface(surface_);
}

Size OffscreenView::pixelSize() const {
    return {static_cast<float>(surface_->w), static_cast<float>(surface_->h)};
}

bool OffscreenView::saveScreenshot(const std::string& path) const {
    // present() does nothing here, so this flush is what brings queued drawing into the surface
    // before it is written.
    if (renderer_) SDL_RenderFlush(renderer_->sdl());
    if (IMG_SavePNG(surface_, path.c_str()) != 0) {
        warn("cannot write " + path + ": " + IMG_GetError());
        return false;
    }
    return true;
}

Color4B OffscreenView::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return {0, 0, 0, 0};
    // SDL may still hold queued drawing commands.
    if (renderer_) SDL_RenderFlush(renderer_->sdl());
    // Rows are pitch bytes apart, which may exceed width * 4. With a pitch of 400, pixel (3, 2)
    // starts at byte 2 * 400 + 3 * 4 = 812.
    const auto* row = static_cast<const unsigned char*>(surface_->pixels) + static_cast<std::ptrdiff_t>(y) * surface_->pitch;
    Uint32 value = 0;
    std::memcpy(&value, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof value);
    Uint8 r = 0, g = 0, b = 0;
    SDL_GetRGB(value, surface_->format, &r, &g, &b);
    // Alpha is 255 for each pixel inside, so the zero alpha returned above marks a position
    // outside the surface.
    return {r, g, b, 255};
}

}  // namespace eng
