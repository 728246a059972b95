// The host's overlay above the game: toasts and the busy indicator, drawn over every scene.
#pragma once

#include <deque>
#include <string>

#include "engine/base/Ref.h"
#include "engine/drawing/Renderer.h"

namespace eng {
class BitmapLabel;
class Node;
}

namespace desktop {

// Toasts queue up and show one at a time near the bottom of the screen, fading out at the end;
// the busy indicator is a turning ring of dots in the middle while shown.
class Overlay {
public:
    static Overlay& instance();
    void showToast(const std::string& text, bool longer);
    void setBusy(bool busy) { busy_ = busy; }
    bool isBusy() const { return busy_; }
    // Advances the overlay's own clock.
    void update(double dt);
    // Draws over what the director drew; called after the scene, before present.
    void draw(eng::Renderer& renderer);
    void clear();

private:
    struct Toast { std::string text; double duration; };
    std::deque<Toast> toasts_;
    double shownFor_ = 0;
    double clock_ = 0;
    bool busy_ = false;
    eng::RefPtr<eng::BitmapLabel> label_;
};

}  // namespace desktop
