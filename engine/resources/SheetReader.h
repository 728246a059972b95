// Reading sheet descriptions: the frames listed by an XML property list in the texture-packer layout.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Types.h"

namespace eng::sheet {

// One frame as the description gives it; see SpriteFrame for the meaning of the fields.
struct FrameEntry {
    std::string name;
    Rect rect;  // top-left origin, unrotated width and height
    bool rotated = false;
    Vec2 offset;
    Size originalSize;
};

struct Description {
    int format = -1;          // the metadata's format number, -1 when it gives none
    std::string textureFile;  // the metadata's picture name, "" when it gives none
    std::vector<FrameEntry> frames;
    std::vector<std::string> skipped;  // frames listed but unreadable, each reported already
};

// Reads a description. Nothing (one problem reported under `where`) when the text is not a
// property list with a "frames" dictionary; a frame whose values cannot be read is skipped, with a
// problem report naming it.
std::optional<Description> read(const std::string& text, const std::string& where);

// The value strings of the layout: "{{x,y},{w,h}}", "{x,y}" and "{w,h}"; spaces are allowed
// anywhere. Nothing when the text has another shape or a number is not finite.
std::optional<Rect> parseRect(std::string_view text);
std::optional<Vec2> parsePoint(std::string_view text);
std::optional<Size> parseSize(std::string_view text);

}  // namespace eng::sheet
