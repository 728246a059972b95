// The game scene's saved game: writing the run and the board, and reading the saved board back.
#include <climits>
#include <cstdlib>
#include <string>

#include "core/Block.h"
#include "core/DataHolder.h"
#include "core/SceneGame.h"
#include "core/StoredKeys.h"
#include "engine/nodes/BitmapLabel.h"
#include "engine/settings/Settings.h"
#include "platform/TradeHelper.h"

namespace {

// One more, held at the largest int: a stored count at the end of the range must not wrap.
int plusOne(int value) { return value < INT_MAX ? value + 1 : value; }

}  // namespace

void SceneGame::saveData() {
    DataHolder::save_str.clear();
    for (int i = 0; i < BoardModel::kCells; ++i) {
        const Block* b = blocks[static_cast<std::size_t>(i)];
        const int colour = b ? b->getType() : board.blocks[static_cast<std::size_t>(i)].type;
        DataHolder::save_str += std::to_string(colour);
        DataHolder::save_str += ',';
    }
    eng::Settings& store = eng::Settings::instance();
    DataHolder::conti = true;
    store.setBool(StoredKey::kConti, true);
    store.setInt(StoredKey::kLevel, DataHolder::level);
    store.setInt(StoredKey::kMoveType, DataHolder::moveType);
    store.setInt(StoredKey::kChange, DataHolder::change);
    store.setInt(StoredKey::kScore, DataHolder::score);
    store.setInt(StoredKey::kTarget, DataHolder::lv_ms);
    store.setString(StoredKey::kSaveStr, DataHolder::save_str);
    DataHolder::win = false;
    store.setBool(StoredKey::kWin, false);
    TradeHelper::showToast("Auto-saved", false);
}

void SceneGame::saveWin() {
    eng::Settings& store = eng::Settings::instance();
    DataHolder::win = true;
    store.setBool(StoredKey::kWin, true);
    store.setInt(StoredKey::kChange, DataHolder::change);
    DataHolder::level = plusOne(DataHolder::level);
    store.setInt(StoredKey::kLevel, DataHolder::level);
    store.setInt(StoredKey::kScore, DataHolder::score);
    // The next target, from the new level and the score reached.
    DataHolder::lv_ms = calculateScore();
    store.setInt(StoredKey::kTarget, DataHolder::lv_ms);
    DataHolder::conti = false;
    store.setBool(StoredKey::kConti, false);
    if (DataHolder::level > 0 && DataHolder::level % 5 == 0) {
        DataHolder::change = plusOne(DataHolder::change);
        if (changeLabel) changeLabel->setText(std::to_string(DataHolder::change));
        store.setInt(StoredKey::kChange, DataHolder::change);
        TradeHelper::showToast("Bonus change-item", false);
    } else {
        TradeHelper::showToast("Auto-saved", false);
    }
}

void SceneGame::resetData() {
    eng::Settings& store = eng::Settings::instance();
    DataHolder::conti = false;
    store.setBool(StoredKey::kConti, false);
    DataHolder::win = false;
    store.setBool(StoredKey::kWin, false);
    DataHolder::level = 1;
    store.setInt(StoredKey::kLevel, 1);
    DataHolder::moveType = 0;
    store.setInt(StoredKey::kMoveType, 0);
    DataHolder::change = 2;
    store.setInt(StoredKey::kChange, 2);
    shownScore = 0;  // the label keeps what it shows
    DataHolder::score = 0;
    store.setInt(StoredKey::kScore, 0);
    DataHolder::lv_ms = 0;
    store.setInt(StoredKey::kTarget, 0);
    DataHolder::save_str.clear();
    store.setString(StoredKey::kSaveStr, DataHolder::save_str);
}

void SceneGame::processSaveStr() {
    const std::string text = DataHolder::save_str;
    std::string piece;
    for (char ch : text) {
        if (ch != ',') {
            piece += ch;
            continue;
        }
        // Read as atoi reads (white space, sign, digits, the rest ignored, no digits give 0),
        // except that a number beyond the int range, where atoi is undefined, is held at its end.
        const long value = std::strtol(piece.c_str(), nullptr, 10);
        savedTypes.push_back(value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value));
        piece.clear();
    }
    // What follows the last comma is not a value.
}

bool SceneGame::boardFromSave() const {
    return DataHolder::conti && savedTypes.size() >= static_cast<std::size_t>(BoardModel::kCells);
}
