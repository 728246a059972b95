// The renderer: textured triangles batched per texture and blend mode, drawn with SDL.
#pragma once

#include <SDL.h>

#include <memory>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace eng {

class Texture;

enum class BlendMode { Alpha, Additive, None };

// Collects quads in design space, converts them to view pixels and hands them to
// SDL_RenderGeometry in as few calls as possible: consecutive quads with the same texture and
// blend mode form one batch. Opacity and tint travel in the vertex colours.
class Renderer {
public:
    // Takes ownership of the SDL renderer and destroys it with itself.
    explicit Renderer(SDL_Renderer* sdl);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    SDL_Renderer* sdl() const { return sdl_; }

    // The picture's copy on this renderer, made from its pixels at the first call (the picture
    // then lets pixels read from a file go). Null (one warning) when it cannot be made; the
    // picture then draws nothing on this renderer.
    SDL_Texture* upload(Texture* texture);

    // Starts a frame: clears the whole target to black (the letterbox bands), sets the design → pixel
    // mapping and keeps the frame's drawing inside the viewport. Resets the counters.
    void begin(const Transform& designToPixels, const Rect& viewportPixels);
    // Queues a quad: corners in design space (bottom left, bottom right, top right, top left), texture
    // coordinates for each, one colour for all. A null texture fills with the colour.
    void drawQuad(Texture* texture, const Vec2 corners[4], const Vec2 uv[4], Color4B color,
                  BlendMode blend = BlendMode::Alpha);
    // Fills a rectangle given in design space (after the transform) with a colour.
    void fillRect(const Transform& transform, Size size, Color4B color);
    // Sends the queued batch to SDL.
    void flush();
    // Ends the frame (flushes).
    void end();

    // Counters of the last frame, for tests and benchmarks.
    std::size_t quadCount() const { return quads_; }
    std::size_t batchCount() const { return batches_; }

    // When on, quads are converted and batched as usual but never handed to SDL and begin() does
    // not clear: the engine's own cost of a frame without rasterising (benchmarks).
    void setCountOnly(bool on) { countOnly_ = on; }
    bool isCountOnly() const { return countOnly_; }
    // Whether turned quads go to SDL_RenderCopyEx one by one (each counted as a batch) instead of
    // into the batch. SDL's software rasteriser fills turned triangles slower than it turns a copy
    // (measured: 2.5 times for opaque sprites, 1.3 times for faded ones), so this is on by default
    // for a software renderer and off for the others.
    void setTurnedCopies(bool on) { turnedCopies_ = on; }
    bool turnedCopies() const { return turnedCopies_; }
    // Whether plain colour is drawn through a white texel of the pictures' own format, so that a
    // driver compiling a shader per kind of draw compiles one for pictures and colour alike: on by
    // default except for a software renderer, where it would only cost.
    void setOneShader(bool on) { oneShader_ = on; }
    bool oneShader() const { return oneShader_; }

private:
    bool drawTurnedCopy(const Texture& texture, SDL_Texture* tex, const SDL_Vertex v[4], BlendMode blend);
    SDL_Texture* white();
    struct Life {};
    struct Copy;

    SDL_Renderer* sdl_;
    // Copies made here hold a weak reference to this: when the renderer goes, SDL frees them with
    // it and the copies know not to free them again.
    std::shared_ptr<Life> life_ = std::make_shared<Life>();
    bool smoothScaling_ = false;
    bool countOnly_ = false;
    bool turnedCopies_ = false;
    // All draws of one blend mode then share one shader: the first frame compiles one, not three.
    bool oneShader_ = false;
    // The white texel of one-shader mode: a picture of its own, so its copy lives and goes like any
    // picture's on this renderer.
    RefPtr<Texture> white_;
    Transform toPixels_;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    SDL_Texture* batchTexture_ = nullptr;
    BlendMode batchBlend_ = BlendMode::Alpha;
    std::size_t quads_ = 0, batches_ = 0;
};

}  // namespace eng
