// Reading the stored run back into the shared game state, and writing it, in the game's orders.
#include "core/RunStore.h"

#include <climits>
#include <utility>

#include "core/DataHolder.h"
#include "core/Scoring.h"
#include "core/StoredKeys.h"
#include "engine/settings/Settings.h"

namespace RunStore {

namespace {

// One more, held at the largest int: a stored count at the end of the range must not wrap.
int plusOne(int value) { return value < INT_MAX ? value + 1 : value; }

}  // namespace

void load(eng::Settings& s) {
    DataHolder::inform = s.getString(StoredKey::kInform, StoredKey::kDefaultInform);
    DataHolder::gift_url = s.getString(StoredKey::kGift, "");
    DataHolder::hasGift = s.getBool(StoredKey::kHasGift, false);
    DataHolder::highscore = s.getInt(StoredKey::kHighscore, 0);
    DataHolder::rank = s.getInt(StoredKey::kRank, 0);
    DataHolder::lv_ms = s.getInt(StoredKey::kTarget, 0);
    DataHolder::conti = s.getBool(StoredKey::kConti, false);
    if (DataHolder::conti) {
        DataHolder::score = s.getInt(StoredKey::kScore, 0);
        DataHolder::change = s.getInt(StoredKey::kChange, 0);
        DataHolder::moveType = s.getInt(StoredKey::kMoveType, 0);
        DataHolder::level = s.getInt(StoredKey::kLevel, 0);
        DataHolder::save_str = s.getString(StoredKey::kSaveStr, "");
        return;
    }
    DataHolder::win = s.getBool(StoredKey::kWin, false);
    if (DataHolder::win) {
        DataHolder::change = s.getInt(StoredKey::kChange, 0);
        DataHolder::level = s.getInt(StoredKey::kLevel, 1);
        DataHolder::score = s.getInt(StoredKey::kScore, 0);
    }
}

Run current() {
    return {DataHolder::level, DataHolder::change,   DataHolder::score, DataHolder::lv_ms,
            DataHolder::moveType, DataHolder::conti, DataHolder::win,   DataHolder::save_str};
}

void restore(const Run& run) {
    DataHolder::level = run.level;
    DataHolder::change = run.change;
    DataHolder::score = run.score;
    DataHolder::lv_ms = run.lv_ms;
    DataHolder::moveType = run.moveType;
    DataHolder::conti = run.conti;
    DataHolder::win = run.win;
    DataHolder::save_str = run.save_str;
}

AudioSwitches loadAudioSwitches(eng::Settings& s) {
    AudioSwitches out;
    out.sound = s.getBool(StoredKey::kSound, true);
    out.music = s.getBool(StoredKey::kMusic, true);
    return out;
}

void saveGame(eng::Settings& s, std::string boardText) {
    // One durable write: a crash leaves the run before or after, never half of each.
    const eng::Settings::Group all(s);
    DataHolder::save_str = std::move(boardText);
    DataHolder::conti = true;
    s.setBool(StoredKey::kConti, true);
    s.setInt(StoredKey::kLevel, DataHolder::level);
    s.setInt(StoredKey::kMoveType, DataHolder::moveType);
    s.setInt(StoredKey::kChange, DataHolder::change);
    s.setInt(StoredKey::kScore, DataHolder::score);
    s.setInt(StoredKey::kTarget, DataHolder::lv_ms);
    s.setString(StoredKey::kSaveStr, DataHolder::save_str);
    DataHolder::win = false;
    s.setBool(StoredKey::kWin, false);
}

bool recordWin(eng::Settings& s) {
    // One durable write: a crash leaves the run before or after, never half of each.
    const eng::Settings::Group all(s);
    DataHolder::win = true;
    s.setBool(StoredKey::kWin, true);
    s.setInt(StoredKey::kChange, DataHolder::change);
    DataHolder::level = plusOne(DataHolder::level);
    s.setInt(StoredKey::kLevel, DataHolder::level);
    s.setInt(StoredKey::kScore, DataHolder::score);
    // The next target, from the new level and the score reached.
    DataHolder::lv_ms = targetScore(DataHolder::level, DataHolder::score);
    s.setInt(StoredKey::kTarget, DataHolder::lv_ms);
    DataHolder::conti = false;
    s.setBool(StoredKey::kConti, false);
    if (DataHolder::level <= 0 || DataHolder::level % 5 != 0) return false;
    DataHolder::change = plusOne(DataHolder::change);
    s.setInt(StoredKey::kChange, DataHolder::change);
    return true;
}

void resetRun(eng::Settings& s) {
    // One durable write: a crash leaves the run before or after, never half of each.
    const eng::Settings::Group all(s);
    DataHolder::conti = false;
    s.setBool(StoredKey::kConti, false);
    DataHolder::win = false;
    s.setBool(StoredKey::kWin, false);
    DataHolder::level = 1;
    s.setInt(StoredKey::kLevel, 1);
    DataHolder::moveType = 0;
    s.setInt(StoredKey::kMoveType, 0);
    DataHolder::change = 2;
    s.setInt(StoredKey::kChange, 2);
    DataHolder::score = 0;
    s.setInt(StoredKey::kScore, 0);
    DataHolder::lv_ms = 0;
    s.setInt(StoredKey::kTarget, 0);
    DataHolder::save_str.clear();
    s.setString(StoredKey::kSaveStr, DataHolder::save_str);
}

void recordBest(eng::Settings& s) {
    DataHolder::highscore = s.getInt(StoredKey::kHighscore, 0);
    if (DataHolder::highscore >= DataHolder::score) return;
    DataHolder::highscore = DataHolder::score;
    s.setInt(StoredKey::kHighscore, DataHolder::highscore);
}

void storeItems(eng::Settings& s) { s.setInt(StoredKey::kChange, DataHolder::change); }

void storeSound(eng::Settings& s, bool on) { s.setBool(StoredKey::kSound, on); }

void storeMusic(eng::Settings& s, bool on) { s.setBool(StoredKey::kMusic, on); }

namespace {

// Starts the player may make before the first prompt, and after each.
constexpr int kStartsBeforePrompt = 5;
constexpr int kRated = -1;

}  // namespace

bool ratePromptDue() { return DataHolder::rate > kStartsBeforePrompt; }

void ratePromptShown(eng::Settings& s) {
    DataHolder::rate = 0;
    s.setInt(StoredKey::kRate, 0);
}

void storeRated(eng::Settings& s) {
    DataHolder::rate = kRated;
    s.setInt(StoredKey::kRate, kRated);
}

}  // namespace RunStore
