// The floor of the web's frame times: a bare SDL page that draws the game's background over its
// canvas on every animation frame, letterboxed in the canvas as the game's design area is. What
// the game's frames cost beyond this is the game's own.
#include <SDL_image.h>

#include <algorithm>

#include "FloorWindow.h"

namespace {

SDL_Renderer* renderer = nullptr;
SDL_Texture* background = nullptr;

void frame() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    const double scale = std::min(w / 768.0, h / 1280.0);
    const int dw = static_cast<int>(768 * scale), dh = static_cast<int>(1280 * scale);
    const SDL_Rect area{(w - dw) / 2, (h - dh) / 2, dw, dh};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, background, nullptr, &area);
    SDL_RenderPresent(renderer);
}

}  // namespace

int main() {
    SDL_Window* window = floorWindow();
    if (!window) return 1;
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer) return 1;
    SDL_Surface* picture = IMG_Load("/background.jpg");
    if (!picture) return 1;
    background = SDL_CreateTextureFromSurface(renderer, picture);
    SDL_FreeSurface(picture);
    if (!background) return 1;
    frame();
    floor_mark("frame");
    emscripten_set_main_loop(frame, 0, 0);
    return 0;
}
