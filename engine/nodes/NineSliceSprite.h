// A sprite frame stretched to any content size with its corners kept unscaled.
#pragma once

#include "engine/nodes/Sprite.h"

namespace eng {

// Draws the frame cut into a 3 × 3 grid: corners keep their size, edges stretch along one axis,
// the centre along both. By default the cuts lie at a third of the frame's width and height.
// A content size smaller than two borders shrinks those borders in proportion. Rotated frames cut
// the same way; a trimmed frame's picture (without its transparent margin) covers the whole content.
class NineSliceSprite : public Node {
public:
    // A nine-slice of the frame, at the frame's own size; a null frame draws nothing (one warning).
    static NineSliceSprite* createWithFrame(SpriteFrame* frame);
    bool initWithFrame(SpriteFrame* frame);

    // Sets the unstretched border widths, in the frame's pixels.
    void setInsets(float left, float right, float top, float bottom);
    SpriteFrame* frame() const { return frame_.get(); }
    void draw(Renderer& renderer, const DrawState& state) override;

protected:
    friend struct Creation;
    NineSliceSprite();
    using Node::init;
    bool init(SpriteFrame* frame) { return initWithFrame(frame); }

private:
    RefPtr<SpriteFrame> frame_;
    float left_ = 0, right_ = 0, top_ = 0, bottom_ = 0;
};

}  // namespace eng
