// The button focus of keyboard play.
#include "ButtonFocus.h"

#include <algorithm>

#include "FocusFrame.h"
#include "app/AppShell.h"
#include "core/SceneGame.h"
#include "engine/director/Director.h"

namespace desktop {

namespace {
// The frame stands this far outside the button's picture, clear of its edge, and this far inside
// the screen's edge at least, so that a button in a corner is framed on all four sides.
constexpr float kMargin = 4.0f;
constexpr float kInside = 2.0f;
}  // namespace

ButtonFocus& ButtonFocus::instance() {
    static ButtonFocus focus;
    return focus;
}

bool ButtonFocus::takesArrows() {
    if (!AppShell::is_in_game) return true;
    // The play screen's own row (pause and change) leaves the arrows to the board; any other
    // menu on top is a panel's.
    eng::Menu* top = eng::Menu::topmostFocusable();
    return top && !top->findByName(SceneGame::kPauseButton);
}

void ButtonFocus::draw(eng::Renderer& renderer) {
    eng::MenuItem* item = focus_.current();
    if (!item) return;
    const eng::Rect box = item->worldBox();
    const eng::Size screen = eng::Director::instance().designSize();
    const float x0 = std::max(kInside, box.minX() - kMargin);
    const float y0 = std::max(kInside, box.minY() - kMargin);
    const float x1 = std::min(screen.width - kInside, box.maxX() + kMargin);
    const float y1 = std::min(screen.height - kInside, box.maxY() + kMargin);
    if (x1 <= x0 || y1 <= y0) return;  // nothing of it on the screen
    drawFocusFrame(renderer, {x0, y0, x1 - x0, y1 - y0});
}

}  // namespace desktop
