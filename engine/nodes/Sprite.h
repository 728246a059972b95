// Sprites: a picture from a texture or a sprite frame, drawn as one textured quad.
#pragma once

#include <string>

#include "engine/nodes/Node.h"
#include "engine/resources/SpriteFrame.h"

namespace eng {

class Texture;

// A node showing a sprite frame. Default anchor is the centre; content size is the frame's
// untrimmed size. A sprite without a frame (a missing asset) draws nothing.
class Sprite : public Node {
public:
    // A sprite with no picture.
    static Sprite* create();
    // A sprite of the frame; a null frame gives an empty sprite and one warning on stderr.
    static Sprite* createWithFrame(SpriteFrame* frame);
    // A sprite of the whole texture; a null texture gives an empty sprite and one warning.
    static Sprite* createWithTexture(Texture* texture);
    // A sprite of a picture file (asset path), loaded at once through the texture cache;
    // a missing file gives an empty sprite and one warning.
    static Sprite* createWithFile(const std::string& assetPath);

    bool init() override;
    bool initWithFrame(SpriteFrame* frame);
    bool initWithTexture(Texture* texture);

    // Swaps the picture; the content size becomes the new frame's. Null leaves the sprite empty.
    void setFrame(SpriteFrame* frame);
    SpriteFrame* frame() const { return frame_.get(); }
    // True when the sprite shows exactly this frame object.
    bool showsFrame(const SpriteFrame* frame) const { return frame_.get() == frame; }

    void setFlippedX(bool f) { flipX_ = f; }
    void setFlippedY(bool f) { flipY_ = f; }
    bool isFlippedX() const { return flipX_; }
    bool isFlippedY() const { return flipY_; }

    void draw(Renderer& renderer, const DrawState& state) override;

protected:
    friend struct Creation;
    Sprite();

private:
    RefPtr<SpriteFrame> frame_;
    bool flipX_ = false, flipY_ = false;
};

}  // namespace eng
