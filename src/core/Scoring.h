// Points of the game: the combo table and each level's target score.
#pragma once

// What a tap that removed a number of blocks earns on top of its 5 points a block.
struct ComboAward {
    const char* banner = nullptr;  // banner frame name, null below six blocks
    int bonus = 0;
    const char* sound = nullptr;   // combo sound, null below six blocks
};

// The combo row for a number of removed blocks; five or fewer give no banner, bonus or sound.
ComboAward comboFor(int eatenCount);

// Target score of `level` for a run standing at `score`: 450 for level 1; otherwise the score plus
// a quarter of the sum of 200 × 2^(i / 7) + i over i = 1 .. level − 1, summed and scaled in single
// precision as the game has always done. Levels of 0 and below give the score itself. A target
// beyond the int range is held at the largest int.
int targetScore(int level, int score);
