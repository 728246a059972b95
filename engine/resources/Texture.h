// Textures: decoded pictures, and the cache that loads and finds them by path.
#pragma once

#include <SDL.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace eng {

// The one 32-bit layout of every picture's pixels, so that an upload is a plain copy. On the web
// it is the browser's own order, bytes red, green, blue, alpha (RGBA32): WebGL takes it as it is,
// a decoded picture comes from the browser in it, and the renderer's white texel is made in it,
// so the loading screen's first frame converts nothing. On the desktop, ARGB words.
#ifdef __EMSCRIPTEN__
inline constexpr Uint32 kPictureFormat = SDL_PIXELFORMAT_RGBA32;
#else
inline constexpr Uint32 kPictureFormat = SDL_PIXELFORMAT_ARGB8888;
#endif

// A decoded picture. It holds its pixels until the drawing side has made its own copy on a
// renderer (at the picture's first draw); a picture read from a file then lets its pixels go and
// decodes the file again should a later renderer need them. A picture made from pixels in memory
// keeps them for as long as it lives.
class Texture : public Ref {
public:
    // Takes ownership of the surface and keeps its pixels. Null when the surface is null or its
    // pixels cannot be converted.
    static Texture* createFromSurface(SDL_Surface* surface, const std::string& key);
    // Takes ownership of pixels decoded from the file at `fullPath`; they are dropped after the
    // first upload and read again from the file when needed. Null when the surface is null.
    static Texture* createFromFile(SDL_Surface* surface, const std::string& key, const std::string& fullPath);
    ~Texture() override;
    int width() const { return width_; }
    int height() const { return height_; }
    const std::string& key() const { return key_; }
    // Whether the picture has transparent parts worth blending (a JPEG has none).
    bool hasAlpha() const { return hasAlpha_; }
    // Whether the decoded pixels are in memory now.
    bool hasPixels() const { return surface_ != nullptr; }

    // Drawing side. The pixels in kPictureFormat, decoded again from the file when they
    // were let go; null (one warning) when the file can no longer be read.
    SDL_Surface* pixels();
    // The drawing side's copy of the picture; the texture owns it and destroys it with itself.
    // Setting a copy lets pixels read from a file go.
    struct Copy {
        virtual ~Copy() = default;
    };
    Copy* copy() const { return copy_.get(); }
    void setCopy(std::unique_ptr<Copy> copy);

private:
    friend struct Creation;
    Texture() = default;
    bool init(SDL_Surface* pixels, const std::string& key, const std::string& fullPath, bool alpha);

    SDL_Surface* surface_ = nullptr;  // owned; null once let go
    std::string file_;                // where the pixels come from again; empty for memory pictures
    std::unique_ptr<Copy> copy_;
    int width_ = 0, height_ = 0;
    bool hasAlpha_ = true;
    std::string key_;
};

// Loads pictures (PNG, JPEG) by asset path and keeps them under that path. Asynchronous loads are
// decoded on a loader thread and finished on the main thread; each request's completion is called
// exactly once on the main thread (through the main-thread queue), also when the file is missing
// (with null) and when the texture is already cached (with it).
//
// A picture that cannot be read or decoded is reported once (reportProblem, under its path) and
// remembered as refused: later requests for it get null at once, without reading the file again
// and without a second report, until remove or removeAll forgets it.
class TextureCache {
public:
    static TextureCache& instance();
    using Completion = std::function<void(Texture*)>;

    // Loads at once; null when the file cannot be read or decoded, or was refused before.
    Texture* load(const std::string& assetPath);
    // Requests a load in the background; the completion runs on the main thread.
    void loadAsync(const std::string& assetPath, Completion done);
    // The texture loaded under this path, or null.
    Texture* find(const std::string& assetPath) const;
    // Why the picture under this path was refused ("cannot be opened", "is cut short", ...), or
    // nothing when it was not.
    std::optional<std::string> refusal(const std::string& assetPath) const;
    // Drops the texture and forgets a refusal; true when a texture was dropped.
    bool remove(const std::string& assetPath);
    // Drops every texture and forgets every refusal.
    void removeAll();
    std::size_t size() const { return textures_.size(); }
    // Holds background decoding: requests are taken and wait undecoded until it is let go (loads
    // at once are not held). A launcher holds it while its first frame is made: a decode beside
    // that frame delays it.
    void holdDecoding(bool held);
    // Requests whose completion has not run yet.
    std::size_t pending() const;
    // Stops the loader thread, dropping requests not yet decoded (their completions never run).
    void shutdown();

private:
    TextureCache();
    ~TextureCache();
    struct Loader;
    struct Decoded;
    // A decode finished (or failed): caches the texture and runs the path's completions.
    void finish(const std::string& path, Decoded& decoded);
    // Remembers the picture as refused and reports it.
    void refuse(const std::string& path, const std::string& why);
    // The texture of a decoded picture (the surface is taken), cached under its path; null, and
    // the picture refused, when it cannot be converted (reported by the texture itself).
    Texture* keep(const std::string& path, SDL_Surface* surface, const std::string& fullPath);
    std::map<std::string, RefPtr<Texture>> textures_;
    std::map<std::string, std::string> refused_;  // path -> why
    std::unique_ptr<Loader> loader_;
};

}  // namespace eng
