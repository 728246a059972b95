// Board tiles: colour swaps, sizing, touch test and the drop.
#include "core/Block.h"

#include <new>
#include <string>

#include "app/ResourceManager.h"
#include "core/BoardModel.h"
#include "engine/actions/Actions.h"
#include "engine/actions/Easing.h"

namespace {

// Builds board tiles and changes their look. init goes through setType, which picks the frame, and
// setType through setSize, which turns the wanted size into a scale; drop only starts an action.
constexpr int kBlockSize = 70;

eng::SpriteFrame* blockFrame(int type) {
    return ResourceManager::getInstance()->getFrame("block-" + std::to_string(type), "png");
}

}  // namespace

Block* Block::create(float x, float y, int type) {
    return eng::createAutoreleased<Block>(x, y, type);
}

bool Block::init(float x, float y, int t) {
    // The sprite starts with the frame of colour 1 because setType returns early for colour 0 and
    // would leave it without one.
    if (!initWithFrame(blockFrame(1))) return false;
    setSize(kBlockSize, kBlockSize);
    setType(t);
    setPosition(x, y);
    setAction(false);
    setParsed(false);
    return true;
}

void Block::setType(int t) {
    type = BoardModel::normalizeType(t);
    if (type == 0) {
        setVisible(false);
        return;
    }
    setFrame(blockFrame(type));
    // A tile is 70 × 70 whatever the size of its colour's frame.
    setSize(kBlockSize, kBlockSize);
    setVisible(true);
}

void Block::setSize(int w, int h) {
    const eng::Size content = contentSize();
    // Guards the divisions below against a zero size.
    if (content.width <= 0 || content.height <= 0) return;
    // A frame 35 units wide gets a horizontal scale of 70 / 35 = 2.
    setScale(static_cast<float>(w) / content.width, static_cast<float>(h) / content.height);
}

bool Block::isTouched(float x, float y) const { return boundingBox().contains({x, y}); }

void Block::drop(float y) {
    runAction(eng::Eased::create(eng::MoveTo::create(1.0, {position().x, y}), eng::EaseCurve::BounceOut));
}
