// The player's run as the settings keep it: the one place that reads it back and writes it,
// through the key table.
#pragma once

#include <string>

namespace eng {
class Settings;
}

namespace RunStore {

// Reads the stored run into DataHolder as the title screen does each time it is built: the
// message, gift, best score, rank and target, then either the continued game (score, items,
// closing direction, level, board) or, after a won level, the next level's start. Absent keys
// take their defaults; when neither a continued game nor a won level is stored, the run fields
// keep what DataHolder already holds.
void load(eng::Settings& store);

// The stored sound and music switches (both on when absent).
struct AudioSwitches {
    bool sound = true;
    bool music = true;
};
AudioSwitches loadAudioSwitches(eng::Settings& store);

// The run in DataHolder: level, score, items, target, closing direction and saved game.
struct Run {
    int level = 1;
    int change = 2;
    int score = 0;
    int lv_ms = 0;
    int moveType = 0;
    bool conti = false;
    bool win = false;
    std::string save_str;
    bool operator==(const Run&) const = default;
};
Run current();
// Puts a run back into DataHolder (nothing is stored): the writers below change DataHolder as the
// next game scene needs it, which a scene that plays on after a write must undo.
void restore(const Run& run);

// The writers below change DataHolder and store each value at once, one key at a time, in the
// order given; the stored run then reads back through load() as the next game scene needs it.

// A level left in the middle: the board text becomes DataHolder::save_str and the run is stored
// for the next game scene to continue ("conti" true, "level", "moveType", "change", "score",
// "lv_ms", "save_str", "win" false).
void saveGame(eng::Settings& store, std::string boardText);

// A won level: "win" true, "change", the level raised by one ("level"), "score", the new level's
// target from the score reached ("lv_ms"), "conti" false; every fifth level also brings one change
// item ("change" again). Returns whether it did. A level or item count at the end of the int
// range stays there.
bool recordWin(eng::Settings& store);

// A failed level: a fresh run at level 1 with 2 items and score 0 ("conti", "win", "level",
// "moveType", "change", "score", "lv_ms", "save_str").
void resetRun(eng::Settings& store);

// Reads the stored best score into DataHolder::highscore; when the run's score beats it, the score
// becomes the best and is stored under "highscore" at once.
void recordBest(eng::Settings& store);

// The change items held ("change").
void storeItems(eng::Settings& store);

// The player's sound and music switches ("sound", "music").
void storeSound(eng::Settings& store, bool on);
void storeMusic(eng::Settings& store, bool on);

// The rate prompt's launch counter, DataHolder::rate ("save_rate"): the starts since the last
// prompt, or -1 once the player has rated.

// Whether the back key asks for a rating now: more than five starts since the last prompt.
bool ratePromptDue();
// The prompt is on screen: the next one comes six starts later at the earliest ("save_rate" 0).
void ratePromptShown(eng::Settings& store);
// The player went to rate the game: never asked again ("save_rate" -1).
void storeRated(eng::Settings& store);

}  // namespace RunStore
