// Combo bonuses and level targets.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/Scoring.h"

namespace {

// Pins targetScore and comboFor against literal tables, a float sum rebuilt in the test, and
// extreme arguments. The target cases rest on one rule: from level 2 on, a quarter of a running
// sum, cut to a whole number, is added to the score passed in. The cases share no state, so their
// order does not matter.
TEST(Scoring, TargetIncrementsForLevelsOneToFifteen) {
    const std::vector<std::pair<int, int>> table = {
        {2, 50},   {3, 100},  {4, 151},   {5, 202},   {6, 253},   {7, 305},   {8, 407},
        {9, 509},  {10, 611}, {11, 713},  {12, 816},  {13, 919},  {14, 1022}, {15, 1226},
    };
    for (auto [level, increment] : table) {
        EXPECT_EQ(targetScore(level, 0), increment) << level;
        EXPECT_EQ(targetScore(level, 1000), 1000 + increment) << level;
    }
    // Level 1 ignores the score passed in: 0 and 5000 both give 450.
    EXPECT_EQ(targetScore(1, 0), 450);
    EXPECT_EQ(targetScore(1, 5000), 450);
    EXPECT_EQ(targetScore(2, 517), 567);
}

TEST(Scoring, TargetAccumulatesInSinglePrecision) {
    // Compute the way the game states it and compare far beyond the first levels, where float
    // rounding of the running sum shows.
    // From level 103 on, the float sum parts from the exact one; these are the game's targets.
    const std::vector<std::pair<int, int>> parted = {{103, 9831312}, {104, 10650538}, {116, 36046068},
                                                     {119, 45876552}, {122, 65537448}, {127, 104859208}};
    // Past 2^24 a float cannot hold every whole number. For level 103 the exact sum 39325253 would
    // give 9831313, one more than the float's 9831312.
    for (auto [level, target] : parted) EXPECT_EQ(targetScore(level, 0), target) << level;
    for (int level : {30, 60, 100, 103, 121, 129, 160, 200}) {
        float sum = 0.0f;
        // Step i adds 200 * 2^(i/7) + i, so level 3 sums 201 + 202 = 403, and its quarter cuts to
        // 100.
        for (int i = 1; i < level; ++i) sum += static_cast<float>(static_cast<long long>(200.0 * (1LL << (i / 7))) + i);
        const float quarter = 0.25f * sum;
        // Levels 160 and 200 pass the int range here, so INT_MAX is expected for them.
        const long long expected = quarter < 2147483648.0f ? static_cast<long long>(quarter) : INT_MAX;
        EXPECT_EQ(targetScore(level, 0), expected) << level;
    }
}

TEST(Scoring, LevelsBelowOneGiveTheScoreAndHugeLevelsStayInRange) {
    EXPECT_EQ(targetScore(0, 123), 123);
    EXPECT_EQ(targetScore(-5, 77), 77);
    // Summed as above, the steps from i = 392 on would overflow long long, so this level needs a
    // cap before that.
    EXPECT_EQ(targetScore(400, 0), INT_MAX);
    EXPECT_EQ(targetScore(INT_MAX, INT_MAX), INT_MAX);
    EXPECT_EQ(targetScore(INT_MIN, INT_MIN), INT_MIN);
}

struct ComboCase {
    int eaten;
    const char* banner;
    int bonus;
    const char* sound;
};

TEST(Scoring, ComboTable) {
    const std::vector<ComboCase> table = {
        {0, nullptr, 0, nullptr},
        {2, nullptr, 0, nullptr},
        {5, nullptr, 0, nullptr},
        {6, "text-combo", 15, "raw/so-combo-1.mp3"},
        {7, "text-cool", 25, "raw/so-combo-2.mp3"},
        {8, "text-good", 40, "raw/so-combo-3.mp3"},
        {9, "text-good", 40, "raw/so-combo-3.mp3"},
        {10, "text-excellent", 60, "raw/so-combo-4.mp3"},
        {11, "text-excellent", 60, "raw/so-combo-4.mp3"},
        {12, "text-incredible", 85, "raw/so-combo-4.mp3"},
        {100, "text-incredible", 85, "raw/so-combo-4.mp3"},
    };
    for (const ComboCase& k : table) {
        const ComboAward a = comboFor(k.eaten);
        EXPECT_EQ(a.bonus, k.bonus) << k.eaten;
        // Strings compare by text, not by address; a null counts as empty, since std::string must
        // not be built from null.
        EXPECT_EQ(a.banner ? std::string(a.banner) : "", k.banner ? std::string(k.banner) : "") << k.eaten;
        EXPECT_EQ(a.sound ? std::string(a.sound) : "", k.sound ? std::string(k.sound) : "") << k.eaten;
    }
}

}  // namespace
