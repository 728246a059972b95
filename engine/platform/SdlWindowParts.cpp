// What the desktop window and the page's canvas do alike.
#include "engine/platform/SdlWindowParts.h"

#include "engine/director/Director.h"
#include "engine/input/Input.h"

namespace eng {

// Stateless helpers that both window views call to make a renderer, measure its output, present it
// and translate input; the window stays the caller's to destroy.
std::unique_ptr<Renderer> createWindowRenderer(SDL_Window* window) {
    SDL_Renderer* sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!sdl) sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!sdl) return nullptr;
    return std::make_unique<Renderer>(sdl);
}

Size windowPixelSize(const Renderer* renderer, SDL_Window* window) {
    int w = 0, h = 0;
    if (renderer && SDL_GetRendererOutputSize(renderer->sdl(), &w, &h) == 0) {
        return {static_cast<float>(w), static_cast<float>(h)};
    }
    SDL_GetWindowSize(window, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

void presentWindow(Renderer* renderer) {
    if (renderer) SDL_RenderPresent(renderer->sdl());
}

Vec2 windowPointToDesign(SDL_Window* window, Size pixels, float x, float y) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    // Points become pixels per axis before the director maps them: 900 pixels across a 450-point
    // window give a factor of 2, so x = 100 becomes 200. A zero-sized window takes factor 1, which
    // avoids dividing by zero.
    const float sx = ww > 0 ? pixels.width / static_cast<float>(ww) : 1.0f;
    const float sy = wh > 0 ? pixels.height / static_cast<float>(wh) : 1.0f;
    return Director::instance().pixelToDesign({x * sx, y * sy});
}

int inputKeyCode(SDL_Keycode key) {
    return key == SDLK_ESCAPE || key == SDLK_AC_BACK ? kKeyBack : static_cast<int>(key);
}

}  // namespace eng
