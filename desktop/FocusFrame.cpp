// The frame of keyboard play.
#include "FocusFrame.h"

#include "engine/drawing/Renderer.h"

namespace desktop {

namespace {

constexpr float kLine = 5.0f;  // the frame's bright line
constexpr float kEdge = 2.0f;  // and the dark edge around it, seen on light pictures too

// A rectangular ring `width` thick along the inside of the box.
void ring(eng::Renderer& r, eng::Rect box, float width, eng::Color4B colour) {
    const auto bar = [&r, colour](float x, float y, float w, float h) {
        eng::Transform t;
        t.tx = x;
        t.ty = y;
        r.fillRect(t, {w, h}, colour);
    };
    const float x0 = box.minX(), y0 = box.minY(), w = box.size.width, h = box.size.height;
    bar(x0, y0, w, width);                              // bottom
    bar(x0, y0 + h - width, w, width);                  // top
    bar(x0, y0 + width, width, h - 2 * width);          // left
    bar(x0 + w - width, y0 + width, width, h - 2 * width);  // right
}

}  // namespace

void drawFocusFrame(eng::Renderer& renderer, eng::Rect box) {
    const eng::Rect outer{box.minX() - kEdge, box.minY() - kEdge, box.size.width + 2 * kEdge, box.size.height + 2 * kEdge};
    ring(renderer, outer, kLine + 2 * kEdge, {30, 20, 45, 220});
    ring(renderer, box, kLine, {255, 255, 255, 240});
}

}  // namespace desktop
