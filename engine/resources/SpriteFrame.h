// Sprite frames: a named rectangle of a texture, possibly trimmed or rotated in its sheet.
#pragma once

#include <string>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/resources/Texture.h"

namespace eng {

// Where a picture lies in a texture. `rect` is the trimmed picture's place in the texture in
// pixels (top-left origin) with its unrotated width and height; when `rotated`, the picture is
// stored turned 90° clockwise and so occupies rect.height × rect.width there. `offset` is the centre
// of the trimmed picture relative to the centre of the untrimmed one (x right, y up), and
// `originalSize` the untrimmed size, which is the content size of a sprite showing the frame.
class SpriteFrame : public Ref {
public:
    // A frame of the whole texture; null when the texture is null.
    static SpriteFrame* create(Texture* texture);
    static SpriteFrame* create(Texture* texture, Rect rect, bool rotated, Vec2 offset, Size originalSize);
    Texture* texture() const { return texture_.get(); }
    const Rect& rect() const { return rect_; }
    bool isRotated() const { return rotated_; }
    Vec2 offset() const { return offset_; }
    Size originalSize() const { return originalSize_; }
    const std::string& name() const { return name_; }
    void setName(const std::string& n) { name_ = n; }
    // The texture coordinate (0..1 of the texture's size) of a point of the trimmed picture, given
    // in the picture's upright pixels from its top left; accounts for a rotated frame. (0, 0) when
    // the texture has no size.
    Vec2 uvAt(Vec2 picturePoint) const;

private:
    friend struct Creation;
    SpriteFrame() = default;
    bool init(Texture* texture, Rect rect, bool rotated, Vec2 offset, Size originalSize);
    RefPtr<Texture> texture_;
    Rect rect_;
    bool rotated_ = false;
    Vec2 offset_;
    Size originalSize_;
    std::string name_;
};

// Frames registered by name, read from sheet descriptions (XML property lists in the common
// texture-packer layout, formats 0 to 3). A sheet's picture is found through its metadata's
// textureFileName (beside the description), else the description's name with ".png".
class SpriteFrameCache {
public:
    static SpriteFrameCache& instance();
    // Registers every frame the description lists (asset path); frames already registered under
    // the same name are replaced. Returns the number of frames added; 0 when the file is missing or
    // malformed (one problem reported under its path) or its picture cannot be loaded (reported
    // once by the texture cache, under the picture's path; a picture refused before is not read
    // again).
    std::size_t addSheet(const std::string& plistPath);
    // Parses a description already in memory with a known texture; for tests and tools.
    std::size_t addSheetFromText(const std::string& plistText, Texture* texture);
    // Removes the frames that the description lists.
    void removeSheet(const std::string& plistPath);
    // The frame registered under the name, or null.
    SpriteFrame* find(const std::string& name) const;
    // The same for a caller that needs the frame (to show it): a miss is reported once, naming the
    // frame, unless its sheet already reported it as skipped.
    SpriteFrame* get(const std::string& name) const;
    void add(const std::string& name, SpriteFrame* frame);
    void remove(const std::string& name);
    // Removes every frame and forgets which absent frames were reported.
    void removeAll();
    std::size_t size() const;

private:
    SpriteFrameCache() = default;
    struct Impl;
    Impl& impl() const;
};

}  // namespace eng
