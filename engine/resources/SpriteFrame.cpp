// Sprite frames: a rectangle of a texture, maybe trimmed or stored turned in its sheet.
#include "engine/resources/SpriteFrame.h"

#include "engine/resources/Texture.h"

namespace eng {

SpriteFrame* SpriteFrame::create(Texture* texture) {
    if (!texture) return nullptr;
    const float w = static_cast<float>(texture->width()), h = static_cast<float>(texture->height());
    return create(texture, Rect(0, 0, w, h), false, Vec2(0, 0), Size(w, h));
}

SpriteFrame* SpriteFrame::create(Texture* texture, Rect rect, bool rotated, Vec2 offset, Size originalSize) {
    if (!texture) return nullptr;
    auto* frame = new (std::nothrow) SpriteFrame();
    if (!frame) return nullptr;
    texture->retain();
    frame->texture_ = texture;
    frame->rect_ = rect;
    frame->rotated_ = rotated;
    frame->offset_ = offset;
    frame->originalSize_ = originalSize;
    frame->autorelease();
    return frame;
}

SpriteFrame::~SpriteFrame() {
    if (texture_) texture_->release();
}

Vec2 SpriteFrame::uvAt(Vec2 p) const {
    if (!texture_ || texture_->width() <= 0 || texture_->height() <= 0) return {};
    const float tw = static_cast<float>(texture_->width()), th = static_cast<float>(texture_->height());
    if (!rotated_) return {(rect_.origin.x + p.x) / tw, (rect_.origin.y + p.y) / th};
    // Stored turned a quarter clockwise: the picture's left edge lies along the region's top,
    // its top edge down the region's right side.
    return {(rect_.origin.x + rect_.size.height - p.y) / tw, (rect_.origin.y + p.x) / th};
}

}  // namespace eng
