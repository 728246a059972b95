// The base of every modal panel: the panel picture, a title near its top edge, an empty button
// menu for the subclass to fill, and the slide in from above the screen.
#pragma once

#include "engine/base/Types.h"
#include "engine/nodes/Sprite.h"

namespace eng {
class Menu;
class SpriteFrame;
}  // namespace eng

// A panel of the frame "dialog" (w × h), centred on its position. Children are placed in the
// panel's own space, origin at its lower left corner. The owning scene adds the dialog, hands its
// buttons their actions and takes it away again; the dialog handles no touch itself, only its
// buttons do.
class Dialog : public eng::Sprite {
public:
    // Switches the buttons off; they stay on screen. Called by the owner before the dialog leaves,
    // so that no second press arrives.
    void disable();
    // Whether a point of the parent's space lies in the panel's current bounding box.
    bool isTouched(eng::Vec2 point) const;

    // Where the panel slides from and to, in the owner's space (the design screen).
    static constexpr eng::Vec2 kStart{384.0f, 2560.0f};
    static constexpr eng::Vec2 kShown{384.0f, 640.0f};

    // Children of the dialog, so they live exactly as long as it does.
    eng::Menu* menu = nullptr;     // every button; at (0, 0), above the other children
    eng::Sprite* title = nullptr;  // at (w × 0.5, h − 43); subclasses may change its frame

protected:
    Dialog() = default;
    using eng::Sprite::init;
    // Builds the panel with its title and menu and starts the 0.5 s slide to the screen's centre.
    // The subclass's init calls it first, then adds its own pictures, labels and buttons.
    bool init(eng::SpriteFrame* titleFrame);
};
