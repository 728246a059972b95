// Textures: a decoded picture made into an SDL texture on the director's renderer.
#include "engine/resources/Texture.h"

#include <unordered_set>

#include "engine/base/Files.h"
#include "engine/director/Director.h"

namespace eng {

namespace {

// Every texture alive, so that a view closing its renderer can detach them. Main thread only;
// never destroyed, because textures held by never-destroyed caches outlive static destruction.
std::unordered_set<Texture*>& liveTextures() {
    static auto* live = new std::unordered_set<Texture*>();
    return *live;
}

bool surfaceHasAlpha(const SDL_Surface* surface) {
    const SDL_PixelFormat* f = surface->format;
    if (SDL_ISPIXELFORMAT_ALPHA(f->format) || f->Amask != 0) return true;
    // A palette picture with a transparent entry comes with a colour key.
    return SDL_HasColorKey(const_cast<SDL_Surface*>(surface)) == SDL_TRUE;
}

}  // namespace

Texture* makeTexture() { return new (std::nothrow) Texture(); }

Texture* Texture::createFromSurface(SDL_Surface* surface, const std::string& key) {
    if (!surface) return nullptr;
    Texture* t = makeTexture();
    if (!t) {
        SDL_FreeSurface(surface);
        return nullptr;
    }
    t->key_ = key;
    t->width_ = surface->w;
    t->height_ = surface->h;
    t->hasAlpha_ = surfaceHasAlpha(surface);
    Renderer* renderer = Director::instance().renderer();
    if (renderer && renderer->sdl()) {
        // One 32-bit layout for every picture; a colour key becomes transparent alpha on the way.
        SDL_Surface* argb = surface->format->format == SDL_PIXELFORMAT_ARGB8888 && !SDL_HasColorKey(surface)
                                ? surface
                                : SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
        if (argb) {
            t->sdl_ = SDL_CreateTextureFromSurface(renderer->sdl(), argb);
            if (argb != surface) SDL_FreeSurface(argb);
        }
        if (t->sdl_) {
            t->renderer_ = renderer->sdl();
            // The renderer sets the blend mode of every batch; this is only a sane start.
            SDL_SetTextureBlendMode(t->sdl_, SDL_BLENDMODE_BLEND);
            // Smooth scaling in a window; the software renderer of tests stays with the faster
            // nearest-pixel sampling.
            SDL_RendererInfo info;
            if (SDL_GetRendererInfo(renderer->sdl(), &info) == 0 && !(info.flags & SDL_RENDERER_SOFTWARE)) {
                SDL_SetTextureScaleMode(t->sdl_, SDL_ScaleModeLinear);
            }
        } else {
            warnOnce("texture " + key + " could not be made: " + SDL_GetError());
        }
    }
    // Without a renderer copy (no view yet, or the copy failed) it is detached, so that a load
    // made once a view exists makes it again instead of handing out a picture that cannot draw.
    if (!t->sdl_) t->detached_ = true;
    SDL_FreeSurface(surface);
    liveTextures().insert(t);
    t->autorelease();
    return t;
}

Texture::~Texture() {
    liveTextures().erase(this);
    if (sdl_) SDL_DestroyTexture(sdl_);
}

void Texture::forgetRenderer(SDL_Renderer* renderer) {
    if (!renderer) return;
    for (Texture* t : liveTextures()) {
        if (t->renderer_ != renderer) continue;
        if (t->sdl_) SDL_DestroyTexture(t->sdl_);
        t->sdl_ = nullptr;
        t->renderer_ = nullptr;
        t->detached_ = true;
    }
    TextureCache::instance().removeDetached();
}

}  // namespace eng
