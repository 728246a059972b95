// The game scene's saved game: writing the run and the board, and reading the saved board back.
#include <array>
#include <string>

#include "core/Block.h"
#include "core/DataHolder.h"
#include "core/RunStore.h"
#include "core/SavedBoard.h"
#include "core/SceneGame.h"
#include "engine/nodes/BitmapLabel.h"
#include "engine/settings/Settings.h"
#include "platform/TradeHelper.h"

// Moves the run between the scene and the settings through RunStore, with the board as text that
// SavedBoard formats and parses. saveData picks its colours by whether a turn is running. On the
// way back, processSaveStr has to fill savedTypes before boardFromSave can say yes, as that test
// counts the parsed values.
void SceneGame::saveData() {
    std::array<int, BoardModel::kCells> colours{};
    if (turn.turnRunning()) {
        colours = board.settledAfterTurn(DataHolder::moveType);
    } else {
        for (int i = 0; i < BoardModel::kCells; ++i) {
            const Block* b = blocks[static_cast<std::size_t>(i)];
            // A cell without a block node falls back to the type held by the board model.
            colours[static_cast<std::size_t>(i)] = b ? b->getType() : board.blocks[static_cast<std::size_t>(i)].type;
        }
    }
    RunStore::saveGame(eng::Settings::instance(), SavedBoard::format(colours));
    TradeHelper::showToast("Auto-saved", false);
}

void SceneGame::saveWin() {
    const bool bonus = RunStore::recordWin(eng::Settings::instance());
    if (!bonus) {
        TradeHelper::showToast("Auto-saved", false);
        return;
    }
    if (changeLabel) changeLabel->setText(std::to_string(DataHolder::change));
    TradeHelper::showToast("Bonus change-item", false);
}

void SceneGame::resetData() {
    RunStore::resetRun(eng::Settings::instance());
    shownScore = 0;  // the label keeps what it shows
}

void SceneGame::processSaveStr() {
    const std::vector<int> values = SavedBoard::parse(DataHolder::save_str);
    // Values are appended, so a second call would leave the earlier ones in front.
    savedTypes.insert(savedTypes.end(), values.begin(), values.end());
}

bool SceneGame::boardFromSave() const {
    return DataHolder::conti && savedTypes.size() >= static_cast<std::size_t>(BoardModel::kCells);
}
