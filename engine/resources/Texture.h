// Textures: decoded pictures on the renderer, and the cache that loads and finds them by path.
#pragma once

#include <SDL.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/drawing/Renderer.h"

namespace eng {

// A picture on the renderer. Without a renderer (no view yet) it keeps only its size and draws
// nothing.
class Texture : public Ref {
public:
    // Takes ownership of the surface's pixels and makes the texture on the director's renderer.
    // Null when the surface is null.
    static Texture* createFromSurface(SDL_Surface* surface, const std::string& key);
    ~Texture() override;
    int width() const { return width_; }
    int height() const { return height_; }
    const std::string& key() const { return key_; }
    SDL_Texture* sdl() const { return sdl_; }
    // Whether the picture has transparent parts worth blending (a JPEG has none).
    bool hasAlpha() const { return hasAlpha_; }
    // True when it has no copy on a renderer: it was made before any view existed, or the renderer
    // it was made on has been closed. It keeps its size and draws nothing.
    bool isDetached() const { return detached_; }
    // Drops the SDL side of every texture made on this renderer, which is about to be destroyed,
    // and removes those textures from the texture cache, so that a later load makes them afresh
    // on the next renderer. Called by the views when they close.
    static void forgetRenderer(SDL_Renderer* renderer);

private:
    Texture() = default;
    friend Texture* makeTexture();
    SDL_Texture* sdl_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;  // the renderer sdl_ belongs to
    bool detached_ = false;
    int width_ = 0, height_ = 0;
    bool hasAlpha_ = true;
    std::string key_;
};

// Loads pictures (PNG, JPEG) by asset path and keeps them under that path. Asynchronous loads are
// decoded on a loader thread and finished on the main thread; each request's completion is called
// exactly once on the main thread (through the main-thread queue), also when the file is missing
// (with null) and when the texture is already cached (with it).
class TextureCache {
public:
    static TextureCache& instance();
    using Completion = std::function<void(Texture*)>;

    // Loads at once; null (one warning) when the file cannot be read or decoded.
    Texture* load(const std::string& assetPath);
    // Requests a load in the background; the completion runs on the main thread.
    void loadAsync(const std::string& assetPath, Completion done);
    // The texture loaded under this path, or null.
    Texture* find(const std::string& assetPath) const;
    bool remove(const std::string& assetPath);
    void removeAll();
    std::size_t size() const { return textures_.size(); }
    // Requests whose completion has not run yet.
    std::size_t pending() const;
    // Stops the loader thread, dropping requests not yet decoded (their completions never run).
    void shutdown();
    // Removes every texture whose renderer has been closed (see Texture::isDetached).
    void removeDetached();
    // The cached texture, unless it is detached while a renderer now exists: then it is dropped
    // from the cache and null is returned, so the caller loads it again.
    Texture* findDrawable(const std::string& assetPath);

private:
    TextureCache();
    ~TextureCache();
    struct Loader;
    struct Decoded;
    // A decode finished (or failed): caches the texture and runs the path's completions.
    void finish(const std::string& path, Decoded& decoded);
    std::map<std::string, RefPtr<Texture>> textures_;
    std::unique_ptr<Loader> loader_;
};

}  // namespace eng
