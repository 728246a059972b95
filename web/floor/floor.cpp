// The floor of the web's start-up figures: a bare SDL page built and loaded like the game's.
// A canvas, a renderer, one frame; then the page is told, as the game's launcher tells its page.
#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

EM_JS(void, floor_mark, (const char* name), {
    if (typeof QuilloryHost === "object" && typeof QuilloryHost.mark === "function")
        QuilloryHost.mark(UTF8ToString(name));
});

int main() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    double w = 0, h = 0;
    emscripten_get_element_css_size("#canvas", &w, &h);
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          w >= 1 ? static_cast<int>(w) : 450, h >= 1 ? static_cast<int>(h) : 750,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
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
