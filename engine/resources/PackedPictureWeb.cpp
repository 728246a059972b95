// The pictures the browser decoded from the page's packed data (Emscripten's preload plugin keeps
// each on a canvas in Module.preloadedImages, by its full path).
#include "engine/resources/PackedPicture.h"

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

// Its pixels as ARGB8888 lies in memory (blue, green, red, alpha), and the canvas let go.
EM_JS(void, quillory_take_packed_picture, (const char* path, void* pixels), {
    var key = UTF8ToString(path);
    var canvas = Module["preloadedImages"][key];
    delete Module["preloadedImages"][key];
    var rgba = new Uint32Array(canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data.buffer);
    var out = pixels >> 2;
    for (var i = 0; i < rgba.length; ++i) {
        var v = rgba[i];
        HEAPU32[out + i] = (v & 0xff00ff00) | ((v & 0xff) << 16) | ((v >>> 16) & 0xff);
    }
});

}  // namespace

SDL_Surface* takePackedPicture(const std::string& fullPath) {
    int width = 0, height = 0;
    if (!quillory_packed_picture_size(fullPath.c_str(), &width, &height) || width <= 0 || height <= 0) return nullptr;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    // Rows without padding: a 32-bit row is always a multiple of four bytes.
    if (!surface || surface->pitch != width * 4) {
        SDL_FreeSurface(surface);
        return nullptr;
    }
    quillory_take_packed_picture(fullPath.c_str(), surface->pixels);
    return surface;
}

}  // namespace eng
