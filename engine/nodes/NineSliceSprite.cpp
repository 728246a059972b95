// Nine-slice sprites: a frame cut 3 × 3 and stretched to the content size, corners kept.
#include "engine/nodes/NineSliceSprite.h"

#include <cmath>

#include "engine/base/Files.h"
#include "engine/drawing/Renderer.h"

namespace eng {

namespace {

float nonNegative(float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; }

// Two borders that do not fit into `length` shrink in proportion so that they just meet.
void fitBorders(float length, float& first, float& second) {
    const float sum = first + second;
    if (sum > length && sum > 0) {
        const float k = length > 0 ? length / sum : 0.0f;
        first *= k;
        second *= k;
    }
}

}  // namespace

NineSliceSprite::NineSliceSprite() = default;

NineSliceSprite* NineSliceSprite::createWithFrame(SpriteFrame* frame) {
    return createAutoreleased<NineSliceSprite>(frame);
}

bool NineSliceSprite::initWithFrame(SpriteFrame* frame) {
    if (!Node::init()) return false;
    setAnchorPoint({0.5f, 0.5f});
    if (!frame) return true;  // draws nothing; the frame's look-up has said which it lacked
    frame_ = RefPtr<SpriteFrame>(frame);
    setContentSize(frame->originalSize());
    const Size picture = frame->rect().size;
    left_ = right_ = picture.width / 3;
    top_ = bottom_ = picture.height / 3;
    return true;
}

void NineSliceSprite::setInsets(float left, float right, float top, float bottom) {
    left_ = nonNegative(left);
    right_ = nonNegative(right);
    top_ = nonNegative(top);
    bottom_ = nonNegative(bottom);
}

void NineSliceSprite::draw(Renderer& renderer, const DrawState& state) {
    SpriteFrame* frame = frame_.get();
    if (!frame || state.opacity == 0) return;
    // The trimmed picture is what is cut; it covers the whole content rectangle.
    const float w = frame->rect().size.width, h = frame->rect().size.height;
    const Size size = contentSize();
    if (w <= 0 || h <= 0 || size.width <= 0 || size.height <= 0) return;

    float l = left_, r = right_, t = top_, b = bottom_;
    fitBorders(w, l, r);
    fitBorders(h, t, b);
    // Cuts in the picture, x from the left and y from the top.
    const float sx[4] = {0, l, w - r, w};
    const float sy[4] = {0, t, h - b, h};
    // Content smaller than the borders scales the corners down.
    float dl = l, dr = r, dt = t, db = b;
    fitBorders(size.width, dl, dr);
    fitBorders(size.height, db, dt);
    const float dx[4] = {0, dl, size.width - dr, size.width};
    const float dy[4] = {0, db, size.height - dt, size.height};  // from the bottom

    const Transform& m = state.transform;
    const Color4B color(state.color.r, state.color.g, state.color.b, state.opacity);
    for (int row = 0; row < 3; ++row) {  // from the bottom; picture rows run from the top
        if (dy[row + 1] - dy[row] <= 0 || sy[3 - row] - sy[2 - row] <= 0) continue;
        for (int col = 0; col < 3; ++col) {
            if (dx[col + 1] - dx[col] <= 0 || sx[col + 1] - sx[col] <= 0) continue;
            const Vec2 corners[4] = {m.apply({dx[col], dy[row]}), m.apply({dx[col + 1], dy[row]}),
                                     m.apply({dx[col + 1], dy[row + 1]}), m.apply({dx[col], dy[row + 1]})};
            const Vec2 uv[4] = {frame->uvAt({sx[col], sy[3 - row]}), frame->uvAt({sx[col + 1], sy[3 - row]}),
                                frame->uvAt({sx[col + 1], sy[2 - row]}), frame->uvAt({sx[col], sy[2 - row]})};
            renderer.drawQuad(frame->texture(), corners, uv, color);
        }
    }
}

}  // namespace eng
