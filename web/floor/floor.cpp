// The floor of the web's start-up figures: a bare SDL page built and loaded like the game's.
// A canvas, a renderer, one frame; then the page is told, as the game's launcher tells its page.
#include "FloorWindow.h"

int main() {
    SDL_Window* window = floorWindow();
    if (!window) return 1;
    floor_mark("window");
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) return 1;
    SDL_SetRenderDrawColor(renderer, 40, 60, 110, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    floor_mark("frame");
    return 0;
}
