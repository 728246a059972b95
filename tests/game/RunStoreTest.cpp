// The stored run: what the title screen reads back after each of the game's writers, so that the
// next game scene continues a saved game, starts the next level, or starts afresh.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/DataHolder.h"
#include "core/RunStore.h"
#include "engine/settings/Settings.h"
#include "game/support/GameFixture.h"
#include "game/support/StoreLog.h"

namespace {

class RunStoreTest : public gametest::EngineTest {
protected:
    // The run fields as one line, for readable failures.
    static std::string run() {
        return "level " + std::to_string(DataHolder::level) + ", score " + std::to_string(DataHolder::score) + ", change " +
               std::to_string(DataHolder::change) + ", target " + std::to_string(DataHolder::lv_ms) + ", direction " +
               std::to_string(DataHolder::moveType) + (DataHolder::conti ? ", continued \"" + DataHolder::save_str + "\"" : "") +
               (DataHolder::win ? ", won" : "");
    }
    // A run in the middle of level 4.
    static void midRun() {
        DataHolder::level = 4;
        DataHolder::score = 800;
        DataHolder::change = 1;
        DataHolder::lv_ms = 1000;
        DataHolder::moveType = 2;
    }
};

struct ReadBackCase {
    const char* what;
    std::function<void(eng::Settings&)> write;
    std::string readBack;  // the run after a restart, read as the title screen reads it
};

TEST_F(RunStoreTest, WhatEachWriterStoresIsWhatTheNextStartReadsBack) {
    const std::vector<ReadBackCase> table = {
        {"a saved game", [](eng::Settings& s) { RunStore::saveGame(s, "1,2,3,"); },
         "level 4, score 800, change 1, target 1000, direction 2, continued \"1,2,3,\""},
        {"a won level", [](eng::Settings& s) { RunStore::recordWin(s); },
         "level 5, score 800, change 2, target 1002, direction 0, won"},
        {"a failed level", [](eng::Settings& s) { RunStore::resetRun(s); }, "level 1, score 0, change 2, target 0, direction 0"},
        {"a saved game, then the level won", [](eng::Settings& s) { RunStore::saveGame(s, "1,"); RunStore::recordWin(s); },
         "level 5, score 800, change 2, target 1002, direction 0, won"},
    };
    int fresh = 0;
    for (const ReadBackCase& k : table) {
        SCOPED_TRACE(k.what);
        const std::string file = (dataFolder() / ("run-" + std::to_string(++fresh) + ".db")).string();
        ASSERT_TRUE(eng::Settings::instance().open(file));
        gametest::resetDataHolder();
        midRun();
        k.write(eng::Settings::instance());
        // The app ends; the next start begins from the program-start values.
        gametest::resetDataHolder();
        RunStore::load(eng::Settings::instance());
        EXPECT_EQ(run(), k.readBack);
    }
}

struct BestCase {
    int stored;  // -1: never stored
    int score;
    int best;
    bool written;
};

TEST_F(RunStoreTest, TheBestScoreIsTheStoredOneUnlessTheRunBeatsIt) {
    const std::vector<BestCase> table = {
        {-1, 0, 0, false}, {-1, 5, 5, true}, {9000, 5400, 9000, false}, {5400, 5400, 5400, false}, {6000, 7300, 7300, true},
    };
    int fresh = 0;
    for (const BestCase& k : table) {
        SCOPED_TRACE("stored " + std::to_string(k.stored) + ", score " + std::to_string(k.score));
        const std::string file = (dataFolder() / ("best-" + std::to_string(++fresh) + ".db")).string();
        ASSERT_TRUE(eng::Settings::instance().open(file));
        if (k.stored >= 0) eng::Settings::instance().setInt("highscore", k.stored);
        gametest::StoreLog log(file);
        log.clear();
        DataHolder::score = k.score;
        DataHolder::highscore = 99999;  // memory does not count, the store does
        RunStore::recordBest(eng::Settings::instance());
        EXPECT_EQ(DataHolder::highscore, k.best);
        EXPECT_EQ(log.writes(), k.written ? std::vector<std::string>{"highscore=" + std::to_string(k.best)}
                                          : std::vector<std::string>{});
    }
}

}  // namespace
