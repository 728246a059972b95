// Where the play screen stands in its level: the board's phase, the dialog over it and a level's
// end kept for later. Plain data with the answers the game scene asks of it; nothing is drawn here.
#pragma once

#include <optional>

// The game dialog's three variants. The game dialog's `create(mode)` and the scene's
// `createDialog(mode)` take them as the ints 0, 1 and 2.
enum class DialogKind { Pause = 0, Win = 1, Failed = 2 };

// The kind of a mode number; none for any other number.
std::optional<DialogKind> dialogKindOf(int mode);
int modeOf(DialogKind kind);

// What a level's end decided: won when the score reached the target (equal counts), else failed.
enum class Outcome { Won, Failed };
Outcome outcomeFor(int score, int target);
DialogKind dialogKindOf(Outcome outcome);

// What the board is doing.
enum class TurnPhase {
    Intro,     // the level is starting: until the level banner has gone
    Ready,     // the board waits for a tap
    Turn,      // a tap's turn runs: from the tap until its 1.0 s check
    Changing,  // the change item re-colours the board, for 1.0 s
    LevelOver, // no moves left: the sweep, then the won or failed dialog
};

// Whether a dialog is over the board.
enum class DialogPhase {
    None,
    Open,     // shown and holding the board
    Closing,  // resumed: sliding out, the board already given back
};

// The turn's state of one game scene. A turn, the intro and the change item run on their own
// timers and report here when they end; the dialog flow reports its dialog opening, being resumed
// and having gone. Between them the state answers what a tap, the pause button, the per-frame
// checks and leaving the level may do.
//
// A turn can go on under the pause dialog (the app came back from the background during it): its
// end leaves the board to the dialog's resume. A level that ends while a dialog is on screen keeps
// its outcome until that dialog has gone, and the won or failed dialog opens then.
class TurnState {
public:
    TurnPhase phase() const { return phase_; }
    DialogPhase dialogPhase() const { return dialog_; }
    // The dialog on screen (open or closing), or none.
    std::optional<DialogKind> dialog() const;
    // A level's end waiting for the dialog on screen to go.
    std::optional<Outcome> keptOutcome() const { return kept_; }

    // --- what the scene asks ---
    // A tap on the board starts a turn; the change item may be used.
    bool mayStartTurn() const;
    // The pause button opens the pause dialog (otherwise it asks the player to wait).
    bool mayPause() const;
    // A dialog may open: none is on screen, not even one sliding out.
    bool mayOpenDialog() const { return dialog_ == DialogPhase::None; }
    // The level-clear stamp may appear.
    bool mayShowLevelClear() const;
    // The score label may count up: while the board is free, and under the won or failed dialog.
    bool mayCountScore() const;
    // The scene's own buttons (pause, change) take presses.
    bool buttonsOn() const;
    // Removals are heard (a turn going on under a dialog is silent).
    bool removalsHeard() const { return dialog_ == DialogPhase::None; }
    // A turn is under way, so a save must store the board as the turn will leave it.
    bool turnRunning() const { return phase_ == TurnPhase::Turn; }
    // What leaving through the pause dialog keeps: the board, or the outcome of a level that has
    // already ended (kept, or still to be decided, in which case `reachedTarget` decides it).
    std::optional<Outcome> outcomeOnLeaving(bool reachedTarget) const;
    // The level's outcome is recorded: its won or failed dialog is on screen.
    bool outcomeRecorded() const { return dialog_ == DialogPhase::Open && kind_ != DialogKind::Pause; }

    // --- what happened ---
    // The level banner has gone: the board waits for a tap, or, when no two neighbours share a
    // colour (a stored run left so), the level is over at once.
    void introEnded(bool movesLeft);
    // A tap hit a block: starts the turn. False (nothing changes) when no turn may start.
    bool startTurn();
    // The turn's 1.0 s check: the board goes back to waiting, or the level is over.
    void turnEnded(bool movesLeft);
    // The change item: false (nothing changes) when it may not start now.
    bool startChange();
    void changeEnded();
    // The level's end after its sweep: the dialog to open now, or none when a dialog on screen is
    // in the way (the outcome is then kept until it has gone).
    std::optional<DialogKind> levelDecided(Outcome outcome);
    // A dialog was opened; false (nothing changes) when one is already on screen.
    bool dialogOpened(DialogKind kind);
    // The pause dialog's resume: it starts sliding out and the board is given back. False when no
    // open pause dialog can be resumed.
    bool dialogResumed();
    // The resumed dialog has gone: the won or failed dialog to open now for a level that ended
    // under it, or none.
    std::optional<DialogKind> dialogGone();

private:
    TurnPhase phase_ = TurnPhase::Intro;
    DialogPhase dialog_ = DialogPhase::None;
    DialogKind kind_ = DialogKind::Pause;  // meaningful while a dialog is on screen
    std::optional<Outcome> kept_;
};
