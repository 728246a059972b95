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
    return createAutoreleased<SpriteFrame>(texture, rect, rotated, offset, originalSize);
}

bool SpriteFrame::init(Texture* texture, Rect rect, bool rotated, Vec2 offset, Size originalSize) {
    if (!texture) return false;
    texture_ = RefPtr<Texture>(texture);
    rect_ = rect;
    rotated_ = rotated;
    offset_ = offset;
    originalSize_ = originalSize;
    return true;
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
