// The game scene's saved game: writing the run and the board, and reading the saved board back.
#include <array>
#include <optional>
#include <string>

#include "core/Block.h"
#include "core/DataHolder.h"
#include "core/RunStore.h"
#include "core/SavedBoard.h"
#include "core/SceneGame.h"
#include "engine/nodes/BitmapLabel.h"
#include "engine/settings/Settings.h"
#include "platform/TradeHelper.h"

void SceneGame::saveData() {
    RunStore::saveGame(eng::Settings::instance(), SavedBoard::format(boardAsLeft()));
    TradeHelper::showToast("Auto-saved", false);
}

std::array<int, BoardModel::kCells> SceneGame::boardAsLeft() const {
    if (turn.turnRunning()) return board.settledAfterTurn(DataHolder::moveType);
    std::array<int, BoardModel::kCells> colours{};
    for (int i = 0; i < BoardModel::kCells; ++i) {
        const Block* b = blocks[static_cast<std::size_t>(i)];
        colours[static_cast<std::size_t>(i)] = b ? b->getType() : board.blocks[static_cast<std::size_t>(i)].type;
    }
    return colours;
}

void SceneGame::keepRun() {
    const bool reached = outcomeFor(DataHolder::score, DataHolder::lv_ms) == Outcome::Won;
    if (const std::optional<Outcome> outcome = turn.outcomeOnLeaving(reached)) {
        recordOutcome(*outcome);
        return;
    }
    const std::array<int, BoardModel::kCells> left = boardAsLeft();
    if (BoardModel::movesIn(left)) {
        saveData();
        return;
    }
    // No two neighbours alike: the level is over though its sweep has not run (its last turn is
    // under way, or the board came so). Saved, it would wait for a pointless tap, or, emptied,
    // for a tap nothing can take.
    increaseScore(BoardModel::blocksIn(left));
    recordOutcome(outcomeFor(DataHolder::score, DataHolder::lv_ms));
}

void SceneGame::saveOnClose() {
    if (runKept || turn.outcomeRecorded()) return;
    const RunStore::Run playing = RunStore::current();
    const int shown = shownScore;
    keepRun();
    RunStore::restore(playing);
    shownScore = shown;
}

void SceneGame::recordOutcome(Outcome outcome) {
    eng::Settings& store = eng::Settings::instance();
    if (outcome == Outcome::Won) {
        saveWin();
        RunStore::recordBest(store);
    } else {
        RunStore::recordBest(store);
        resetData();
    }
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
