// The board cursor of keyboard play.
#include "KeyboardCursor.h"

#include <algorithm>

#include "ButtonFocus.h"
#include "FocusFrame.h"
#include "app/AppShell.h"
#include "core/BoardModel.h"
#include "core/SceneGame.h"
#include "engine/director/Director.h"
#include "engine/input/Input.h"
#include "engine/nodes/Scene.h"

namespace desktop {

namespace {

// The keys' own touch, apart from the mouse's (touch 0).
constexpr int kKeyTouch = 1;

constexpr float kCell = BoardModel::kCellSize;

// A cell's centre on screen as the board draws it, and the point where a tap on it goes in.
eng::Vec2 drawnCentre(int column, int row) {
    return SceneGame::kPanelOrigin + eng::Vec2(BoardModel::centreX(column), BoardModel::centreY(row));
}

eng::Vec2 tapPoint(int column, int row) {
    return SceneGame::kPanelTapOrigin + eng::Vec2(BoardModel::centreX(column), BoardModel::centreY(row));
}

// Taps the centre of the scene's pause button, wherever its menu stands; nothing when the scene
// has none.
void tapPause() {
    eng::Scene* scene = eng::Director::instance().runningScene();
    eng::Node* pause = scene ? scene->findByName(SceneGame::kPauseButton) : nullptr;
    if (!pause) return;
    const eng::Size size = pause->contentSize();
    tapWithKeys(pause->convertToWorldSpace({size.width / 2, size.height / 2}));
}

// The play screen, not the fade into or out of it (input is held back while one runs).
bool onPlayScreen() { return AppShell::is_in_game && !eng::Director::instance().input().isBlocked(); }

}  // namespace

void tapWithKeys(eng::Vec2 point) {
    eng::InputDispatcher& input = eng::Director::instance().input();
    input.touchBegan(kKeyTouch, point);
    input.touchEnded(kKeyTouch, point);
}

KeyboardCursor& KeyboardCursor::instance() {
    static KeyboardCursor cursor;
    return cursor;
}

void KeyboardCursor::press(Key key) {
    if (!AppShell::is_in_game) return;
    if (key == Key::Pause) {
        tapPause();
        return;
    }
    if (!visible_) {
        visible_ = true;
        return;
    }
    switch (key) {
        case Key::Left: column_ = std::max(0, column_ - 1); break;
        case Key::Right: column_ = std::min(BoardModel::kColumns - 1, column_ + 1); break;
        case Key::Up: row_ = std::min(BoardModel::kRows - 1, row_ + 1); break;
        case Key::Down: row_ = std::max(0, row_ - 1); break;
        case Key::Tap: tapWithKeys(tapPoint(column_, row_)); break;
        case Key::Pause: break;
    }
}

void KeyboardCursor::draw(eng::Renderer& renderer) const {
    // Not over a panel, nor beside the frame on one of the screen's buttons.
    if (!visible_ || !onPlayScreen() || ButtonFocus::takesArrows() || ButtonFocus::instance().isShown()) return;
    const eng::Vec2 centre = drawnCentre(column_, row_);
    drawFocusFrame(renderer, {centre.x - kCell / 2, centre.y - kCell / 2, kCell, kCell});
}

}  // namespace desktop
