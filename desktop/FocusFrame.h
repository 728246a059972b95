// The frame that shows where keyboard play stands: around a board cell or a button.
#pragma once

#include "engine/base/Types.h"

namespace eng {
class Renderer;
}

namespace desktop {

// Draws a bright frame just inside the box (design units) with a dark edge around it, so that it
// shows on light and dark pictures alike.
void drawFocusFrame(eng::Renderer& renderer, eng::Rect box);

}  // namespace desktop
