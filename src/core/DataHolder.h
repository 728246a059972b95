// The game state that outlives a scene: level, score, items, saved game, best score and messages.
#pragma once

#include <string>

// Class-wide fields only; scenes and dialogs read and write them directly. The fields that must
// survive a restart are mirrored in the stored settings under the keys of core/StoredKeys.h.
class DataHolder {
public:
    DataHolder() = delete;

    inline static int level = 1;        // current level, from 1
    inline static int change = 2;       // change items held
    inline static int score = 0;        // score of the run, carried from level to level
    inline static int lv_ms = 0;        // target of the current level; 0 = not yet computed
    inline static int moveType = 0;     // how emptied columns close: 0 left, 1 right, 2 centre
    inline static bool conti = false;   // a saved game is continued from save_str
    inline static bool win = false;     // the last finished level was won
    inline static std::string save_str; // the saved board, "t," per cell
    inline static int highscore = 0;    // best score ever
    inline static int rank = 0;         // online rank; 0 = none
    inline static int rate = 0;         // launch counter of the rate prompt; -1 = rated
    inline static std::string inform;   // message of the menu's strip
    inline static bool hasGift = false; // the highscore service offered a gift
    inline static std::string gift_url; // link of that gift
};
