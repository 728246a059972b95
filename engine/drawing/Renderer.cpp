// The renderer: design-space quads turned into view pixels and batched into SDL_RenderGeometry.
#include "engine/drawing/Renderer.h"

#include <cmath>

#include "engine/base/Files.h"
#include "engine/resources/Texture.h"

namespace eng {

namespace {

SDL_BlendMode sdlBlend(BlendMode blend) {
    switch (blend) {
        case BlendMode::Additive: return SDL_BLENDMODE_ADD;
        case BlendMode::None: return SDL_BLENDMODE_NONE;
        case BlendMode::Alpha: break;
    }
    return SDL_BLENDMODE_BLEND;
}

// Whole-pixel value of a texture coordinate, or -1 when it falls between pixels.
int wholePixel(float v) {
    const float r = std::round(v);
    return std::fabs(v - r) < 1e-3f ? static_cast<int>(r) : -1;
}

// Puts the corners of an axis-aligned quad in one order: from the bottom left on screen, then
// bottom right, top right, top left. The picture on it is unchanged, since a rectangle maps its
// texture by one affine map whichever diagonal splits it; but SDL's software renderer copies such
// quads as rectangles and gets mirrored orders of turned texture coordinates wrong.
void canonicalOrder(SDL_Vertex v[4]) {
    const float e1x = v[1].position.x - v[0].position.x, e1y = v[1].position.y - v[0].position.y;
    const float e3x = v[3].position.x - v[0].position.x, e3y = v[3].position.y - v[0].position.y;
    if (e1x * e1y != 0 || e3x * e3y != 0) return;  // turned: no rectangle copy
    int start = 0;
    for (int i = 1; i < 4; ++i) {
        if (v[i].position.x - v[i].position.y < v[start].position.x - v[start].position.y) start = i;
    }
    // Screen y runs down, so the usual order turns with a negative cross product.
    const int step = e1x * e3y - e1y * e3x > 0 ? 3 : 1;
    if (start == 0 && step == 1) return;
    const SDL_Vertex in[4] = {v[0], v[1], v[2], v[3]};
    for (int i = 0; i < 4; ++i) v[i] = in[(start + i * step) % 4];
}

}  // namespace

// A picture's copy on one renderer. SDL frees a renderer's textures with the renderer, so the
// copy frees its own only while that renderer lives.
struct Renderer::Copy : Texture::Copy {
    SDL_Texture* texture = nullptr;
    std::weak_ptr<Life> owner;
    ~Copy() override {
        if (texture && !owner.expired()) SDL_DestroyTexture(texture);
    }
};

Renderer::Renderer(SDL_Renderer* sdl) : sdl_(sdl) {
    SDL_RendererInfo info;
    if (sdl_ && SDL_GetRendererInfo(sdl_, &info) == 0) {
        const bool software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        turnedCopies_ = software;
        // Smooth scaling in a window; the software renderer of tests stays with the faster
        // nearest-pixel sampling.
        smoothScaling_ = !software;
        oneShader_ = !software;
    }
}

Renderer::~Renderer() {
    life_.reset();
    if (sdl_) SDL_DestroyRenderer(sdl_);
}

SDL_Texture* Renderer::upload(Texture* texture) {
    if (!texture || !sdl_) return nullptr;
    if (auto* copy = static_cast<Copy*>(texture->copy()); copy && copy->owner.lock() == life_) return copy->texture;
    auto copy = std::make_unique<Copy>();
    copy->owner = life_;
    if (SDL_Surface* pixels = texture->pixels()) {
        copy->texture = SDL_CreateTextureFromSurface(sdl_, pixels);
        if (!copy->texture) warnOnce("texture " + texture->key() + " could not be made: " + SDL_GetError());
    }
    if (copy->texture) {
        // Each batch sets its blend mode; this is only a sane start.
        SDL_SetTextureBlendMode(copy->texture, SDL_BLENDMODE_BLEND);
        if (smoothScaling_) SDL_SetTextureScaleMode(copy->texture, SDL_ScaleModeLinear);
    }
    // Kept even when it failed, so that a broken picture is not tried again every frame.
    SDL_Texture* made = copy->texture;
    texture->setCopy(std::move(copy));
    return made;
}

void Renderer::begin(const Transform& designToPixels, const Rect& viewportPixels) {
    vertices_.clear();
    indices_.clear();
    batchTexture_ = nullptr;
    batchBlend_ = BlendMode::Alpha;
    quads_ = batches_ = 0;
    toPixels_ = designToPixels;
    if (!sdl_ || countOnly_) return;
    // The whole target goes black first (the letterbox bands), then drawing is kept inside the
    // design area as a phone's show-all viewport would.
    SDL_RenderSetViewport(sdl_, nullptr);
    SDL_RenderSetClipRect(sdl_, nullptr);
    SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 255);
    SDL_RenderClear(sdl_);
    const int x0 = static_cast<int>(std::lround(viewportPixels.minX()));
    const int y0 = static_cast<int>(std::lround(viewportPixels.minY()));
    const int x1 = static_cast<int>(std::lround(viewportPixels.maxX()));
    const int y1 = static_cast<int>(std::lround(viewportPixels.maxY()));
    if (x1 > x0 && y1 > y0) {
        const SDL_Rect clip{x0, y0, x1 - x0, y1 - y0};
        SDL_RenderSetClipRect(sdl_, &clip);
    }
}

void Renderer::drawQuad(Texture* texture, const Vec2 corners[4], const Vec2 uv[4], Color4B color,
                        BlendMode blend) {
    SDL_Texture* tex = nullptr;
    if (texture) {
        tex = upload(texture);
        if (!tex) return;  // a picture that cannot be shown draws nothing
    } else if (oneShader_ && !countOnly_) {
        tex = white();  // null when it cannot be made: plain colour then draws untextured
    }
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        const Vec2 p = toPixels_.apply(corners[i]);
        v[i].position = {p.x, p.y};
        v[i].color = {color.r, color.g, color.b, color.a};
        v[i].tex_coord = {uv[i].x, uv[i].y};
    }
    canonicalOrder(v);
    if (turnedCopies_ && texture && tex && !countOnly_ && drawTurnedCopy(*texture, tex, v, blend)) return;
    if (tex != batchTexture_ || blend != batchBlend_) {
        flush();
        batchTexture_ = tex;
        batchBlend_ = blend;
    }
    const int base = static_cast<int>(vertices_.size());
    vertices_.insert(vertices_.end(), v, v + 4);
    const int quad[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
    indices_.insert(indices_.end(), quad, quad + 6);
    ++quads_;
}

// A quad that is a turned (not axis-aligned) rectangle showing a whole-pixel rectangle of the
// texture goes to SDL_RenderCopyEx on its own. Returns false when the quad is not of that kind.
bool Renderer::drawTurnedCopy(const Texture& texture, SDL_Texture* tex, const SDL_Vertex v[4], BlendMode blend) {
    const float tw = static_cast<float>(texture.width()), th = static_cast<float>(texture.height());
    // Texture pixel coordinates of corners 0, 1 and 3; the quad must be a parallelogram whose
    // edges 0-1 and 0-3 run along the texture's axes.
    const float u0 = v[0].tex_coord.x * tw, w0 = v[0].tex_coord.y * th;
    const float u1 = v[1].tex_coord.x * tw, w1 = v[1].tex_coord.y * th;
    const float u3 = v[3].tex_coord.x * tw, w3 = v[3].tex_coord.y * th;
    const float e1x = v[1].position.x - v[0].position.x, e1y = v[1].position.y - v[0].position.y;
    const float e3x = v[3].position.x - v[0].position.x, e3y = v[3].position.y - v[0].position.y;
    const float len1 = std::hypot(e1x, e1y), len3 = std::hypot(e3x, e3y);
    if (len1 < 1e-3f || len3 < 1e-3f) return false;
    // Axis-aligned quads are the rasteriser's fast case already.
    const float turn = std::fabs(e1x * e1y) + std::fabs(e3x * e3y);
    if (turn < 1e-4f * len1 * len3) return false;
    if (std::fabs(e1x * e3x + e1y * e3y) > 1e-3f * len1 * len3) return false;  // sheared
    const float p2x = v[0].position.x + e1x + e3x, p2y = v[0].position.y + e1y + e3y;
    if (std::fabs(p2x - v[2].position.x) > 0.01f || std::fabs(p2y - v[2].position.y) > 0.01f) return false;

    // Edge 0-1 along u or along v of the texture.
    float du1 = u1 - u0, dv1 = w1 - w0, du3 = u3 - u0, dv3 = w3 - w0;
    const bool edge1AlongU = std::fabs(dv1) < 1e-3f && std::fabs(du3) < 1e-3f;
    const bool edge1AlongV = std::fabs(du1) < 1e-3f && std::fabs(dv3) < 1e-3f;
    if (!edge1AlongU && !edge1AlongV) return false;
    // Pixel-space vectors of one texture step along u and along v.
    float eux, euy, evx, evy, du, dv;
    if (edge1AlongU) {
        du = du1; dv = dv3;
        eux = e1x / du; euy = e1y / du; evx = e3x / dv; evy = e3y / dv;
    } else {
        du = du3; dv = dv1;
        eux = e3x / du; euy = e3y / du; evx = e1x / dv; evy = e1y / dv;
    }
    if (std::fabs(du) < 0.5f || std::fabs(dv) < 0.5f) return false;
    const float umin = std::fmin(u0, u0 + du), vmin = std::fmin(w0, w0 + dv);
    const int sx = wholePixel(umin), sy = wholePixel(vmin);
    const int sw = wholePixel(std::fabs(du)), sh = wholePixel(std::fabs(dv));
    if (sx < 0 || sy < 0 || sw <= 0 || sh <= 0) return false;

    // The copy turns the texture's u axis to eu; a mirrored mapping is a vertical flip first.
    const float angle = std::atan2(euy, eux) * 57.29577951308232f;
    const bool mirrored = eux * evy - euy * evx < 0;
    const float w = static_cast<float>(sw) * std::hypot(eux, euy);
    const float h = static_cast<float>(sh) * std::hypot(evx, evy);
    const float cx = (v[0].position.x + v[2].position.x) * 0.5f;
    const float cy = (v[0].position.y + v[2].position.y) * 0.5f;

    flush();
    const SDL_Rect src{sx, sy, sw, sh};
    const SDL_FRect dst{cx - w * 0.5f, cy - h * 0.5f, w, h};
    SDL_SetTextureBlendMode(tex, sdlBlend(blend));
    SDL_SetTextureColorMod(tex, v[0].color.r, v[0].color.g, v[0].color.b);
    SDL_SetTextureAlphaMod(tex, v[0].color.a);
    SDL_RenderCopyExF(sdl_, tex, &src, &dst, angle, nullptr, mirrored ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
    // The geometry path takes its colour from the vertices; the texture's own modulation stays
    // neutral so that the two never mix.
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
    ++quads_;
    ++batches_;
    return true;
}

SDL_Texture* Renderer::white() {
    if (!sdl_) return nullptr;
    if (!white_) {
        // Made and uploaded as a picture, so that its format and sampling are the pictures' own
        // (the shader is chosen by both).
        SDL_Surface* texel = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_RGBA32);
        if (texel) SDL_FillRect(texel, nullptr, SDL_MapRGBA(texel->format, 255, 255, 255, 255));
        white_ = Texture::createFromSurface(texel, "white texel");
    }
    SDL_Texture* made = upload(white_);
    // Not tried again every frame: one failure leaves plain colour untextured.
    if (!made) oneShader_ = false;
    return made;
}

void Renderer::fillRect(const Transform& transform, Size size, Color4B color) {
    if (color.a == 0) return;
    const Vec2 corners[4] = {transform.apply({0, 0}), transform.apply({size.width, 0}),
                             transform.apply({size.width, size.height}), transform.apply({0, size.height})};
    const Vec2 uv[4] = {};
    drawQuad(nullptr, corners, uv, color, BlendMode::Alpha);
}

void Renderer::flush() {
    if (indices_.empty()) return;
    ++batches_;
    if (sdl_ && !countOnly_) {
        const SDL_BlendMode mode = sdlBlend(batchBlend_);
        SDL_Texture* tex = batchTexture_;
        if (tex) {
            SDL_SetTextureBlendMode(tex, mode);
        } else {
            SDL_SetRenderDrawBlendMode(sdl_, mode);
        }
        SDL_RenderGeometry(sdl_, tex, vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
                           static_cast<int>(indices_.size()));
    }
    vertices_.clear();
    indices_.clear();
}

void Renderer::end() { flush(); }

}  // namespace eng
