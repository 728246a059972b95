// The turn's state on its own: what a tap, the buttons and the per-frame checks may do in each
// situation of a level, and how a level's end under a dialog is kept and handed back.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/TurnState.h"

namespace {

using Events = std::function<void(TurnState&)>;

// Situations of a level, each reached by what happens in it.
void ready(TurnState& s) { s.introEnded(true); }
// Leaves the level past its intro with the pause dialog open and no turn running. Following it
// with dialogResumed gives the sliding-out stage, where the dialog has been resumed but dialogGone
// has not yet been called.
void pausedReady(TurnState& s) {
    ready(s);
    s.dialogOpened(DialogKind::Pause);
}
// The false passed to turnEnded says the board has no moves left, so the state enters the level's
// sweep instead of waiting for another tap. The outcome is still undecided here; tests that need
// one call levelDecided or open the won or failed dialog themselves.
void levelOver(TurnState& s) {
    ready(s);
    s.startTurn();
    s.turnEnded(false);
}

// Rows fill this by position, so the order of the six flags must match the column heading in the
// table. Two swapped flags would still compile and merely test the wrong answer.
struct Situation {
    const char* what;
    Events reach;
    // What the state answers there.
    bool startTurn, pause, levelClear, countScore, buttons, heard;
};

// The answers depend on the turn's phase and the dialog's phase together. After ready, an open
// pause dialog refuses a tap, while a sliding one accepts it although it still refuses another
// pause and keeps removals unheard. With a turn running underneath, the same resume brings back
// the buttons but not the tap.
TEST(TurnState, EachSituationOfALevelAnswersWhatATapAButtonAndAFrameMayDo) {
    const std::vector<Situation> table = {
        // what                                           tap    pause  stamp  count  buttons heard
        {"the intro", [](TurnState&) {}, false, false, false, false, false, true},
        {"waiting for a tap", ready, true, true, true, true, true, true},
        {"a turn running", [](TurnState& s) { ready(s); s.startTurn(); }, false, false, false, false, true, true},
        {"the change item", [](TurnState& s) { ready(s); s.startChange(); }, false, false, false, false, true, true},
        {"the level's sweep", levelOver, false, false, false, false, true, true},
        {"an intro ending on a board without moves", [](TurnState& s) { s.introEnded(false); }, false, false, false,
         false, true, true},
        {"the pause dialog open", pausedReady, false, false, false, false, false, false},
        {"the pause dialog sliding out",
         [](TurnState& s) { pausedReady(s); s.dialogResumed(); }, true, false, true, true, true, false},
        {"paused during the intro", [](TurnState& s) { s.dialogOpened(DialogKind::Pause); }, false, false, false, false,
         false, false},
        {"resumed during the intro",
         [](TurnState& s) { s.dialogOpened(DialogKind::Pause); s.dialogResumed(); }, false, false, false, false, false,
         false},
        {"a turn under the pause dialog",
         [](TurnState& s) { ready(s); s.startTurn(); s.dialogOpened(DialogKind::Pause); }, false, false, false, false,
         false, false},
        {"a turn whose pause was resumed",
         [](TurnState& s) { ready(s); s.startTurn(); s.dialogOpened(DialogKind::Pause); s.dialogResumed(); }, false,
         false, false, false, true, false},
        {"a turn that ended under the pause dialog",
         [](TurnState& s) { ready(s); s.startTurn(); s.dialogOpened(DialogKind::Pause); s.turnEnded(true); }, false,
         false, false, false, false, false},
        {"the won dialog", [](TurnState& s) { levelOver(s); s.dialogOpened(DialogKind::Win); }, false, false, false,
         true, false, false},
        {"the failed dialog", [](TurnState& s) { levelOver(s); s.dialogOpened(DialogKind::Failed); }, false, false,
         false, true, false, false},
        {"the change item's end", [](TurnState& s) { ready(s); s.startChange(); s.changeEnded(); }, true, true, true,
         true, true, true},
        {"a turn with moves left", [](TurnState& s) { ready(s); s.startTurn(); s.turnEnded(true); }, true, true, true,
         true, true, true},
    };
    for (const Situation& k : table) {
        SCOPED_TRACE(k.what);
        // Each row starts from a new state in its intro, so reach has to replay the whole path and
        // no row depends on an earlier one.
        TurnState s;
        k.reach(s);
        EXPECT_EQ(s.mayStartTurn(), k.startTurn);
        EXPECT_EQ(s.mayPause(), k.pause);
        EXPECT_EQ(s.mayShowLevelClear(), k.levelClear);
        EXPECT_EQ(s.mayCountScore(), k.countScore);
        EXPECT_EQ(s.buttonsOn(), k.buttons);
        EXPECT_EQ(s.removalsHeard(), k.heard);
        // This answer needs no column in the table because it follows from dialog(): whenever a
        // dialog is reported, opening another must be refused.
        EXPECT_EQ(s.mayOpenDialog(), !s.dialog().has_value()) << "one dialog at a time";
    }
}

TEST(TurnState, NoTurnOrChangeStartsWhereATapMayNot) {
    TurnState s;
    EXPECT_FALSE(s.startTurn()) << "during the intro";
    EXPECT_FALSE(s.startChange());
    // A refused start must leave the phase untouched, not just return false.
    EXPECT_EQ(s.phase(), TurnPhase::Intro);
    s.introEnded(true);
    // Fatal on failure, since the refusals below mean nothing unless a first turn is really
    // running.
    ASSERT_TRUE(s.startTurn());
    EXPECT_FALSE(s.startTurn()) << "a second turn over the first";
    EXPECT_FALSE(s.startChange());
    EXPECT_EQ(s.phase(), TurnPhase::Turn);
}

TEST(TurnState, ALevelEndingWithNoDialogOnScreenOpensItsOwnDialogAtOnce) {
    for (Outcome o : {Outcome::Won, Outcome::Failed}) {
        TurnState s;
        levelOver(s);
        // levelDecided names the dialog to open but does not open it; that takes a separate
        // dialogOpened call. With the way free, the outcome is handed over here, so nothing may
        // stay kept as well.
        const std::optional<DialogKind> open = s.levelDecided(o);
        EXPECT_EQ(open, o == Outcome::Won ? DialogKind::Win : DialogKind::Failed);
        EXPECT_FALSE(s.keptOutcome().has_value());
    }
}

// The two steps sit on either side of levelDecided, and both rows end with the dialog sliding out,
// ready for dialogGone. In the second row the resume already came before the decision, so nothing
// is left to do after it.
struct KeptCase {
    const char* what;
    Events before;  // from the sweep on, before the level's end is decided
    Events after;   // then, before the dialog is resumed
};

// For a win, levelDecided returns nothing and keeps Won; once the dialog is resumed, dialogGone
// returns Win and clears the kept outcome, so it is handed back once.
TEST(TurnState, ALevelEndingUnderThePauseDialogIsKeptUntilTheDialogHasGone) {
    const std::vector<KeptCase> table = {
        {"open at the end", [](TurnState& s) { s.dialogOpened(DialogKind::Pause); }, [](TurnState& s) { s.dialogResumed(); }},
        {"sliding out at the end",
         [](TurnState& s) { s.dialogOpened(DialogKind::Pause); s.dialogResumed(); }, [](TurnState&) {}},
    };
    for (const KeptCase& k : table) {
        for (Outcome o : {Outcome::Won, Outcome::Failed}) {
            SCOPED_TRACE(std::string(k.what) + (o == Outcome::Won ? ", won" : ", failed"));
            TurnState s;
            levelOver(s);
            k.before(s);
            EXPECT_FALSE(s.levelDecided(o).has_value()) << "the pause dialog is in the way";
            EXPECT_EQ(s.keptOutcome(), o);
            k.after(s);
            // A sliding pause dialog alone would let a tap through, but here the phase underneath
            // is still the sweep, which refuses it.
            EXPECT_FALSE(s.mayStartTurn()) << "the emptied board never takes a tap";
            const std::optional<DialogKind> next = s.dialogGone();
            EXPECT_EQ(next, o == Outcome::Won ? DialogKind::Win : DialogKind::Failed);
            EXPECT_FALSE(s.keptOutcome().has_value());
            ASSERT_TRUE(s.dialogOpened(*next));
            // Score counting resumes under the level's own dialog, while the level-clear stamp
            // stays refused.
            EXPECT_TRUE(s.mayCountScore());
            EXPECT_FALSE(s.mayShowLevelClear());
        }
    }
}

TEST(TurnState, OnlyAnOpenPauseDialogCanBeResumedAndOnlyAResumedOneGoes) {
    TurnState s;
    levelOver(s);
    EXPECT_FALSE(s.dialogResumed()) << "no dialog";
    ASSERT_TRUE(s.dialogOpened(DialogKind::Failed));
    EXPECT_FALSE(s.dialogOpened(DialogKind::Pause)) << "a second dialog over the first";
    EXPECT_EQ(s.dialog(), DialogKind::Failed);
    EXPECT_FALSE(s.dialogResumed()) << "the failed dialog has no resume";
    // An empty result here means the call was ignored, which the phase check below confirms: the
    // dialog is still open. The later empty result on the second state comes from a dialog that
    // really went, leaving the phase at None.
    EXPECT_FALSE(s.dialogGone().has_value());
    EXPECT_EQ(s.dialogPhase(), DialogPhase::Open);

    // A second state, because the failed dialog on the first one can be neither resumed nor
    // replaced.
    TurnState p;
    pausedReady(p);
    ASSERT_TRUE(p.dialogResumed());
    EXPECT_FALSE(p.dialogResumed()) << "resumed once";
    EXPECT_FALSE(p.dialogOpened(DialogKind::Pause)) << "the sliding dialog is still on screen";
    EXPECT_FALSE(p.dialogGone().has_value()) << "nothing was kept";
    EXPECT_EQ(p.dialogPhase(), DialogPhase::None);
    EXPECT_TRUE(p.mayPause());
}

struct LeaveCase {
    const char* what;
    Events reach;
    bool reachedTarget;
    std::optional<Outcome> kept;  // what leaving keeps besides the board; none: the board
};

// A kept outcome outranks the score: a kept win stays Won with the target missed, and a kept
// failure stays Failed with it reached. In the sweep with nothing kept, reachedTarget decides.
// Before the sweep it has no effect, so the first two rows pass true and still expect no outcome.
TEST(TurnState, LeavingKeepsTheOutcomeOfALevelThatHasEndedAndOtherwiseTheBoard) {
    const std::vector<LeaveCase> table = {
        {"waiting for a tap", pausedReady, true, std::nullopt},
        {"a turn under the dialog", [](TurnState& s) { ready(s); s.startTurn(); s.dialogOpened(DialogKind::Pause); },
         true, std::nullopt},
        {"the sweep, target reached", [](TurnState& s) { levelOver(s); s.dialogOpened(DialogKind::Pause); }, true,
         Outcome::Won},
        {"the sweep, target missed", [](TurnState& s) { levelOver(s); s.dialogOpened(DialogKind::Pause); }, false,
         Outcome::Failed},
        {"a kept win", [](TurnState& s) { levelOver(s); s.dialogOpened(DialogKind::Pause); s.levelDecided(Outcome::Won); },
         false, Outcome::Won},
        {"a kept failure",
         [](TurnState& s) { levelOver(s); s.dialogOpened(DialogKind::Pause); s.levelDecided(Outcome::Failed); }, true,
         Outcome::Failed},
        {"the sweep of a board the intro found without moves",
         [](TurnState& s) { s.dialogOpened(DialogKind::Pause); s.introEnded(false); }, true, Outcome::Won},
    };
    for (const LeaveCase& k : table) {
        SCOPED_TRACE(k.what);
        TurnState s;
        k.reach(s);
        EXPECT_EQ(s.outcomeOnLeaving(k.reachedTarget), k.kept);
        EXPECT_FALSE(s.outcomeRecorded()) << "the pause dialog records nothing";
    }
}

TEST(TurnState, OnlyTheWonOrFailedDialogMeansTheOutcomeIsRecorded) {
    for (DialogKind kind : {DialogKind::Win, DialogKind::Failed}) {
        TurnState s;
        levelOver(s);
        EXPECT_FALSE(s.outcomeRecorded()) << "the sweep";
        // No levelDecided call comes first, so opening the dialog is by itself what marks the
        // outcome as recorded.
        s.dialogOpened(kind);
        EXPECT_TRUE(s.outcomeRecorded());
    }
}

TEST(TurnState, ASaveStoresTheBoardAsTheTurnWillLeaveItOnlyWhileATurnRuns) {
    TurnState s;
    EXPECT_FALSE(s.turnRunning());
    ready(s);
    EXPECT_FALSE(s.turnRunning());
    s.startTurn();
    EXPECT_TRUE(s.turnRunning());
    s.dialogOpened(DialogKind::Pause);
    EXPECT_TRUE(s.turnRunning()) << "the turn goes on under the dialog";
    // The turn may end while the pause dialog is still open; the dialog does not hold the phase
    // back.
    s.turnEnded(true);
    EXPECT_FALSE(s.turnRunning());
}

TEST(TurnState, ModesAndOutcomesNameTheDialogVariants) {
    EXPECT_EQ(dialogKindOf(0), DialogKind::Pause);
    EXPECT_EQ(dialogKindOf(1), DialogKind::Win);
    EXPECT_EQ(dialogKindOf(2), DialogKind::Failed);
    // Numbers outside 0 to 2 give an empty result instead of falling back to some variant.
    for (int other : {-1, 3, 100}) EXPECT_FALSE(dialogKindOf(other).has_value()) << other;
    // With the three numbers fixed above, this round trip also pins modeOf to 0, 1 and 2 for the
    // same variants.
    for (DialogKind k : {DialogKind::Pause, DialogKind::Win, DialogKind::Failed}) EXPECT_EQ(dialogKindOf(modeOf(k)), k);

    struct Case {
        int score, target;
        Outcome outcome;
    };
    // Meeting the target exactly is a win: 17 for 17 is Won and 17 for 18 is Failed. The zero rows
    // show that a score of 0 is not a failure in itself, since 0 for 0 still wins.
    for (const Case& c : std::vector<Case>{{17, 16, Outcome::Won}, {17, 17, Outcome::Won}, {17, 18, Outcome::Failed},
                                           {0, 0, Outcome::Won}, {0, 450, Outcome::Failed}}) {
        SCOPED_TRACE(std::to_string(c.score) + " for " + std::to_string(c.target));
        EXPECT_EQ(outcomeFor(c.score, c.target), c.outcome);
    }
}

}  // namespace
