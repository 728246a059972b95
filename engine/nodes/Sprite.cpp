// Sprites: one textured quad showing a sprite frame, trimmed, rotated in its sheet or flipped.
#include "engine/nodes/Sprite.h"

#include "engine/base/Files.h"
#include "engine/drawing/Renderer.h"
#include "engine/resources/Texture.h"

namespace eng {

Sprite::Sprite() = default;

Sprite* Sprite::create() {
    return createAutoreleased<Sprite>();
}

Sprite* Sprite::createWithFrame(SpriteFrame* frame) {
    // No frame: the look-up that found none has said which (an empty sprite, not a second warning).
    Sprite* sprite = create();
    if (sprite) sprite->setFrame(frame);
    return sprite;
}

Sprite* Sprite::createWithTexture(Texture* texture) {
    Sprite* sprite = create();
    if (sprite && texture) sprite->setFrame(SpriteFrame::create(texture));
    return sprite;
}

Sprite* Sprite::createWithFile(const std::string& assetPath) {
    Texture* texture = TextureCache::instance().load(assetPath);  // warns when missing
    Sprite* sprite = create();
    if (sprite && texture) sprite->setFrame(SpriteFrame::create(texture));
    return sprite;
}

bool Sprite::init() {
    if (!Node::init()) return false;
    setAnchorPoint({0.5f, 0.5f});
    return true;
}

bool Sprite::initWithFrame(SpriteFrame* frame) {
    if (!init()) return false;
    setFrame(frame);
    return true;
}

bool Sprite::initWithTexture(Texture* texture) {
    if (!init()) return false;
    setFrame(texture ? SpriteFrame::create(texture) : nullptr);
    return true;
}

void Sprite::setFrame(SpriteFrame* frame) {
    frame_ = RefPtr<SpriteFrame>(frame);
    setContentSize(frame ? frame->originalSize() : Size());
}

void Sprite::draw(Renderer& renderer, const DrawState& state) {
    SpriteFrame* frame = frame_.get();
    if (!frame || state.opacity == 0) return;
    const Rect& r = frame->rect();
    const float w = r.size.width, h = r.size.height;
    if (w <= 0 || h <= 0) return;
    // The trimmed picture sits inside the untrimmed content rectangle, moved by its offset.
    const Size full = frame->originalSize();
    float x0 = (full.width - w) * 0.5f + frame->offset().x;
    float y0 = (full.height - h) * 0.5f + frame->offset().y;
    float x1 = x0 + w, y1 = y0 + h;
    // A flip mirrors the quad about the content's centre; the picture goes with it.
    if (flipX_) {
        x0 = full.width - x0;
        x1 = full.width - x1;
    }
    if (flipY_) {
        y0 = full.height - y0;
        y1 = full.height - y1;
    }
    const Transform& t = state.transform;
    const Vec2 corners[4] = {t.apply({x0, y0}), t.apply({x1, y0}), t.apply({x1, y1}), t.apply({x0, y1})};
    // Picture points of the same corners (top-left origin): bottom left, bottom right, top right, top left.
    const Vec2 uv[4] = {frame->uvAt({0, h}), frame->uvAt({w, h}), frame->uvAt({w, 0}), frame->uvAt({0, 0})};
    renderer.drawQuad(frame->texture(), corners, uv,
                      Color4B(state.color.r, state.color.g, state.color.b, state.opacity));
}

}  // namespace eng
