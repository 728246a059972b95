// The pictures the browser decoded from the page's packed data (Emscripten's preload plugin keeps
// each on a canvas in Module.preloadedImages, by its full path).
#include "engine/resources/PackedPicture.h"

#include "engine/resources/Texture.h"

#include <emscripten.h>

namespace eng {

namespace {

EM_JS(int, quillory_packed_picture_size, (const char* path, int* width, int* height), {
    var canvas = Module["preloadedImages"][UTF8ToString(path)];
    if (!canvas) return 0;
    HEAP32[width >> 2] = canvas.width;
    HEAP32[height >> 2] = canvas.height;
    return 1;
});

// Its pixels into memory as the canvas has them (red, green, blue, alpha: the pictures' layout on
// the web, so a plain copy), and the canvas let go.
EM_JS(void, quillory_take_packed_picture, (const char* path, void* pixels), {
    var key = UTF8ToString(path);
    var canvas = Module["preloadedImages"][key];
    delete Module["preloadedImages"][key];
    HEAPU8.set(canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data, pixels);
});

}  // namespace

SDL_Surface* takePackedPicture(const std::string& fullPath) {
    int width = 0, height = 0;
    if (!quillory_packed_picture_size(fullPath.c_str(), &width, &height) || width <= 0 || height <= 0) return nullptr;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, kPictureFormat);
    // Rows without padding: a 32-bit row is always a multiple of four bytes.
    if (!surface || surface->pitch != width * 4) {
        SDL_FreeSurface(surface);
        return nullptr;
    }
    quillory_take_packed_picture(fullPath.c_str(), surface->pixels);
    return surface;
}

}  // namespace eng
