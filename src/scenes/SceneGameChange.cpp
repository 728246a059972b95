// The game scene's change item: one item re-colours every block still on the board at random.
#include <string>

#include "app/AudioManager.h"
#include "core/Block.h"
#include "core/DataHolder.h"
#include "core/RunStore.h"
#include "core/SceneGame.h"
#include "engine/actions/Actions.h"
#include "engine/actions/Easing.h"
#include "engine/nodes/BitmapLabel.h"
#include "engine/settings/Settings.h"
#include "platform/TradeHelper.h"

void SceneGame::changeButtonHandler() {
    // Heard on every press, also when the press is refused.
    AudioManager::playSound("raw/so-change.mp3", 1.0f, false);
    if (!turn.mayStartTurn()) {
        TradeHelper::showToast("Please wait until end of turn !", false);
        return;
    }
    if (DataHolder::change < 1) {
        TradeHelper::showToast("You don't have item !", false);
        return;
    }
    DataHolder::change -= 1;
    turn.startChange();  // the board is given back after 1.0 s

    // Colours are drawn in storage order; the shape of the board stays and no block moves.
    for (int c = 0; c < BoardModel::kColumns; ++c) {
        for (int r = 0; r < BoardModel::kRows; ++r) {
            if (board.isEmpty(c, r)) continue;
            const int i = BoardModel::index(c, r);
            const int t = getRandomType();
            board.grid[static_cast<std::size_t>(i)] = t;
            board.setBlockType(c, r, t);
            Block* block = blocks[static_cast<std::size_t>(i)];
            if (!block) continue;
            block->setOpacity(0);
            block->setType(t);
            block->runAction(eng::Sequence::create({
                eng::Delay::create(0.5),
                eng::CallBack::create([block] {
                    block->runAction(eng::Parallel::create({
                        eng::Eased::create(eng::FadeIn::create(1.0), eng::EaseCurve::QuarticOut),
                        eng::Eased::create(eng::RotateBy::create(1.0, 360.0f), eng::EaseCurve::QuarticOut),
                    }));
                }),
            }));
        }
    }
    if (changeLabel) changeLabel->setText(std::to_string(DataHolder::change));
    RunStore::storeItems(eng::Settings::instance());
    after(1.0, [this] { turn.changeEnded(); });
}
