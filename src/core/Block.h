// One tile of the board: a 70 × 70 sprite of one of five colours, or nothing, with two turn marks.
#pragma once

#include <utility>

#include "engine/nodes/Sprite.h"

// A board tile. Colour 0 is empty (hidden); 1..5 show the frames "block-1" .. "block-5". Removing a
// tile hides it without changing its colour; the board snaps tiles back to their cells and
// colours after each step of a turn.
class Block : public eng::Sprite {
public:
    // A block at (x, y) of colour `type`, autoreleased; null when allocation fails.
    static Block* create(float x, float y, int type);

    // Takes the colour t; values outside 0..5 become 1. Colour 0 hides the block and keeps its
    // frame; any other shows it with the frame of its colour.
    void setType(int t);
    int getType() const { return type; }
    bool isType(int t) const { return type == t; }

    // Scales the sprite so that it covers w × h units; a frame without size leaves the scale.
    void setSize(int w, int h);

    void setCoor(int c, int r) {
        col = c;
        row = r;
    }
    std::pair<int, int> getCoor() const { return {col, row}; }

    void setAction(bool f) { action = f; }
    bool isAction() const { return action; }
    void setParsed(bool f) { parsed = f; }
    bool isParsed() const { return parsed; }

    // Whether (x, y), in the parent's space, lies in the block's bounding box, edges included.
    bool isTouched(float x, float y) const;
    // Moves the block to height y over 1.0 s with a bounce at the end.
    void drop(float y);

protected:
    friend struct eng::Creation;
    Block() = default;
    using eng::Sprite::init;
    bool init(float x, float y, int t);

private:
    int type = 0;
    int col = 0, row = 0;
    bool action = false;  // removed in this turn
    bool parsed = false;  // the group search is done with it in this turn
};
