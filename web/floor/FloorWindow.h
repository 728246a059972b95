// What the floor pages share: the canvas's window, made as the game's launcher makes it, and the
// milestones told to the page as the game's launcher tells them.
#pragma once

#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

EM_JS(void, floor_mark, (const char* name), {
    if (typeof QuilloryHost === "object" && typeof QuilloryHost.mark === "function")
        QuilloryHost.mark(UTF8ToString(name));
});

// The engine's cap on the canvas's pixel ratio (engine/platform/canvas-pixels.js).
extern "C" void canvas_limit_ratio_to_design(double designWidth, double designHeight);

// The window on "#canvas" at the canvas's style size, at the device's pixel ratio but never finer
// than one pixel per unit of the game's 768 x 1280 design area, as the game's canvas is; null when
// video or the window cannot be had.
inline SDL_Window* floorWindow() {
    canvas_limit_ratio_to_design(768, 1280);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return nullptr;
    double w = 0, h = 0;
    emscripten_get_element_css_size("#canvas", &w, &h);
    return SDL_CreateWindow("floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                            w >= 1 ? static_cast<int>(w) : 450, h >= 1 ? static_cast<int>(h) : 750,
                            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
}
