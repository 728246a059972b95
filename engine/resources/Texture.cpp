// Textures: decoded pictures that the drawing side copies onto its renderer at their first draw.
#include "engine/resources/Texture.h"

#include <SDL_image.h>

#include "engine/resources/PictureCheck.h"
#include "engine/resources/Problems.h"

namespace eng {

namespace {

bool surfaceHasAlpha(SDL_Surface* surface) {
    const SDL_PixelFormat* f = surface->format;
    if (SDL_ISPIXELFORMAT_ALPHA(f->format) || f->Amask != 0) return true;
    // A palette picture with a transparent entry comes with a colour key.
    return SDL_HasColorKey(surface) == SDL_TRUE;
}

// The pictures' one layout (kPictureFormat); a colour key becomes transparent alpha on the way.
// Frees the input; null when the conversion fails.
SDL_Surface* toPictureFormat(SDL_Surface* surface) {
    if (surface->format->format == kPictureFormat && !SDL_HasColorKey(surface)) return surface;
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, kPictureFormat, 0);
    SDL_FreeSurface(surface);
    return converted;
}

}  // namespace

Texture* Texture::createFromSurface(SDL_Surface* surface, const std::string& key) {
    return createFromFile(surface, key, "");
}

Texture* Texture::createFromFile(SDL_Surface* surface, const std::string& key, const std::string& fullPath) {
    if (!surface) return nullptr;
    const bool alpha = surfaceHasAlpha(surface);
    SDL_Surface* converted = toPictureFormat(surface);
    if (!converted) {
        reportProblem(key, "picture " + key + " cannot be converted: " + SDL_GetError());
        return nullptr;
    }
    Texture* t = createAutoreleased<Texture>(converted, key, fullPath, alpha);
    if (!t) SDL_FreeSurface(converted);
    return t;
}

bool Texture::init(SDL_Surface* pixels, const std::string& key, const std::string& fullPath, bool alpha) {
    surface_ = pixels;
    key_ = key;
    file_ = fullPath;
    width_ = pixels->w;
    height_ = pixels->h;
    hasAlpha_ = alpha;
    return true;
}

Texture::~Texture() {
    copy_.reset();
    if (surface_) SDL_FreeSurface(surface_);
}

SDL_Surface* Texture::pixels() {
    if (surface_ || file_.empty()) return surface_;
    // The file may have changed since it was first read.
    std::string why;
    SDL_Surface* decoded = loadPicture(file_, why);
    if (!decoded) {
        reportProblem(key_, "cannot read picture " + key_ + " again: " + why);
        return nullptr;
    }
    surface_ = toPictureFormat(decoded);
    return surface_;
}

void Texture::setCopy(std::unique_ptr<Copy> copy) {
    copy_ = std::move(copy);
    // Pictures from files need not keep their pixels once they are on a renderer.
    if (copy_ && surface_ && !file_.empty()) {
        SDL_FreeSurface(surface_);
        surface_ = nullptr;
    }
}

}  // namespace eng
