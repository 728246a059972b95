// The game scene's board rules: the model's steps applied to the block sprites.
#include <cstdlib>

#include "app/AudioManager.h"
#include "core/Block.h"
#include "core/DataHolder.h"
#include "core/SceneGame.h"
#include "engine/actions/Actions.h"
#include "engine/actions/Easing.h"

namespace {

constexpr float kCell = BoardModel::kCellSize;

}  // namespace

int SceneGame::getRandomType() { return std::rand() % 5 + 1; }

void SceneGame::mirrorBlock(int i) {
    Block* b = blocks[static_cast<std::size_t>(i)];
    if (!b) return;
    const BlockState& s = board.blocks[static_cast<std::size_t>(i)];
    b->setVisible(s.visible);
    b->setAction(s.removed);
    b->setParsed(s.visited);
}

void SceneGame::createBlocks() {
    // A continued game's saved text that gave fewer than 100 values is not used (boardFromSave).
    const bool fromSave = boardFromSave();
    for (int c = 0; c < BoardModel::kColumns; ++c) {
        for (int r = 0; r < BoardModel::kRows; ++r) {
            const int i = BoardModel::index(c, r);
            const int t = fromSave ? savedTypes[static_cast<std::size_t>(i)] : getRandomType();
            board.place(c, r, t, fromSave);

            Block* block = Block::create(BoardModel::centreX(c), BoardModel::centreY(r), t);
            blocks[static_cast<std::size_t>(i)] = block;
            if (!block) continue;
            if (panel) panel->addChild(block, 0);
            block->setCoor(c, r);
            block->setOpacity(0);
            block->runAction(eng::Sequence::create({
                eng::Delay::create(0.5),
                eng::Parallel::create({
                    eng::Eased::create(eng::FadeIn::create(1.0), eng::EaseCurve::QuarticOut),
                    eng::Eased::create(eng::RotateBy::create(1.0, 360.0f), eng::EaseCurve::QuarticOut),
                }),
            }));
            if (fromSave && t == 0) mirrorBlock(i);
        }
    }
}

int SceneGame::hitCell(eng::Vec2 p) const {
    // The cell a block rests in, not the box it covers now: after the change item the board takes
    // taps again while its blocks still turn, and a turned block's box reaches into its
    // neighbours' cells.
    return board.firstHit([this, p](int c, int r) {
        return blocks[static_cast<std::size_t>(BoardModel::index(c, r))] && BoardModel::cellContains(c, r, p.x, p.y);
    });
}

void SceneGame::checkEating(int c, int r) {
    board.checkEating(c, r, [this](int cc, int rr, int points) { eatBlock(cc, rr, points); });
    for (int i = 0; i < BoardModel::kCells; ++i) mirrorBlock(i);
}

void SceneGame::eatBlock(int c, int r, int points) {
    if (!BoardModel::onBoard(c, r)) return;
    const int i = BoardModel::index(c, r);
    if (board.blocks[static_cast<std::size_t>(i)].removed) return;
    // Under a dialog (a turn that goes on under the pause dialog) the removals stay silent.
    if (turn.removalsHeard()) AudioManager::playSound("raw/so-eat.mp3", 1.0f, false);
    createEffect(c, r, points);
    increaseScore(points);
    ++eatenCount;
    board.removeBlock(c, r);
    mirrorBlock(i);
}

void SceneGame::swapBlocks() {
    combo();
    board.fall([this](int c, int r, int cells) {
        if (Block* b = blocks[static_cast<std::size_t>(BoardModel::index(c, r))])
            b->runAction(eng::Eased::create(eng::MoveBy::create(0.5, {0.0f, -kCell * static_cast<float>(cells)}),
                                            eng::EaseCurve::BounceOut));
    });
    after(0.6, [this] { snapAndClose(); });
}

void SceneGame::resortPos() {
    board.resort();
    for (int c = 0; c < BoardModel::kColumns; ++c) {
        for (int r = 0; r < BoardModel::kRows; ++r) {
            const int i = BoardModel::index(c, r);
            Block* b = blocks[static_cast<std::size_t>(i)];
            if (!b) continue;
            b->setPosition(BoardModel::centreX(c), BoardModel::centreY(r));
            b->setType(board.grid[static_cast<std::size_t>(i)]);
        }
    }
}

namespace {

// The slide of a closing column: all ten of its blocks, empty ones included.
BoardModel::ShiftFn slideColumn(const std::array<Block*, BoardModel::kCells>& blocks) {
    return [&blocks](int column, int by) {
        for (int k = 0; k < BoardModel::kRows; ++k)
            if (Block* b = blocks[static_cast<std::size_t>(BoardModel::index(column, k))])
                b->runAction(eng::Eased::create(eng::MoveBy::create(0.3, {kCell * static_cast<float>(by), 0.0f}),
                                                eng::EaseCurve::QuarticOut));
    };
}

}  // namespace

void SceneGame::moveColL() { board.moveColL(slideColumn(blocks)); }

void SceneGame::moveColR() { board.moveColR(slideColumn(blocks)); }

void SceneGame::moveColLC() { board.moveColLC(slideColumn(blocks)); }

void SceneGame::moveColRC() { board.moveColRC(slideColumn(blocks)); }

bool SceneGame::canContinue() const { return board.canContinue(); }
