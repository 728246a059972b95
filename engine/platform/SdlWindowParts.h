// What the desktop window and the page's canvas do alike: both are an SDL window with a renderer.
#pragma once

#include <SDL.h>

#include <memory>

#include "engine/base/Types.h"
#include "engine/drawing/Renderer.h"

namespace eng {

// The window's renderer: an accelerated one, else the software one. Null when neither can be
// made (SDL_GetError tells why).
std::unique_ptr<Renderer> createWindowRenderer(SDL_Window* window);
// The drawing buffer's size in pixels: the renderer's output, else the window's own size.
Size windowPixelSize(const Renderer* renderer, SDL_Window* window);
// Shows the finished frame; nothing without a renderer.
void presentWindow(Renderer* renderer);
// A position in the window's points in design units. The drawing buffer may have more pixels than
// the window has points (a high-DPI screen, a device pixel ratio).
Vec2 windowPointToDesign(SDL_Window* window, Size pixels, float x, float y);
// The key code the input dispatcher gets for an SDL key: Escape and the back key are kKeyBack.
int inputKeyCode(SDL_Keycode key);

}  // namespace eng
