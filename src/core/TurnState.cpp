// The turn's state of a game scene: its answers and its moves from phase to phase.
#include "core/TurnState.h"

// Answers what the scene may do from the board's phase, the dialog's phase and kind, and a kept
// outcome. The board and the dialog move independently, so a turn can end under an open pause
// dialog, and the questions combine the two. A move reported in a phase it does not fit changes
// nothing. An outcome that meets a dialog waits in levelDecided and is handed out by dialogGone.
std::optional<DialogKind> dialogKindOf(int mode) {
    switch (mode) {
    case 0: return DialogKind::Pause;
    case 1: return DialogKind::Win;
    case 2: return DialogKind::Failed;
    default: return std::nullopt;
    }
}

int modeOf(DialogKind kind) { return static_cast<int>(kind); }

Outcome outcomeFor(int score, int target) { return score < target ? Outcome::Failed : Outcome::Won; }

DialogKind dialogKindOf(Outcome outcome) { return outcome == Outcome::Won ? DialogKind::Win : DialogKind::Failed; }

std::optional<DialogKind> TurnState::dialog() const {
    if (dialog_ == DialogPhase::None) return std::nullopt;
    return kind_;
}

bool TurnState::mayStartTurn() const {
    // A resumed dialog gives the board back at once, without waiting for its slide.
    return phase_ == TurnPhase::Ready && dialog_ != DialogPhase::Open;
}

// Stricter than mayStartTurn: while a resumed dialog slides out, a tap may start a turn but no
// second pause dialog may open.
bool TurnState::mayPause() const { return phase_ == TurnPhase::Ready && dialog_ == DialogPhase::None; }

bool TurnState::mayShowLevelClear() const { return mayStartTurn(); }

bool TurnState::mayCountScore() const {
    // During the sweep the label stands still; counting goes on once the won or failed dialog is
    // open.
    return mayStartTurn() || (phase_ == TurnPhase::LevelOver && outcomeRecorded());
}

bool TurnState::buttonsOn() const { return phase_ != TurnPhase::Intro && dialog_ != DialogPhase::Open; }

std::optional<Outcome> TurnState::outcomeOnLeaving(bool reachedTarget) const {
    if (phase_ != TurnPhase::LevelOver) return std::nullopt;
    if (kept_) return kept_;
    return reachedTarget ? Outcome::Won : Outcome::Failed;
}

void TurnState::introEnded(bool movesLeft) {
    if (phase_ == TurnPhase::Intro) phase_ = movesLeft ? TurnPhase::Ready : TurnPhase::LevelOver;
}

bool TurnState::startTurn() {
    if (!mayStartTurn()) return false;
    phase_ = TurnPhase::Turn;
    return true;
}

void TurnState::turnEnded(bool movesLeft) {
    // The dialog's phase is left alone: under an open pause dialog the board turns Ready, yet
    // mayStartTurn stays false until dialogResumed.
    if (phase_ == TurnPhase::Turn) phase_ = movesLeft ? TurnPhase::Ready : TurnPhase::LevelOver;
}

bool TurnState::startChange() {
    if (!mayStartTurn()) return false;
    phase_ = TurnPhase::Changing;
    return true;
}

void TurnState::changeEnded() {
    if (phase_ == TurnPhase::Changing) phase_ = TurnPhase::Ready;
}

std::optional<DialogKind> TurnState::levelDecided(Outcome outcome) {
    if (phase_ != TurnPhase::LevelOver) return std::nullopt;
    if (dialog_ != DialogPhase::None) {
        kept_ = outcome;
        return std::nullopt;
    }
    // Nothing is recorded here; the state learns of the new dialog through dialogOpened.
    return dialogKindOf(outcome);
}

bool TurnState::dialogOpened(DialogKind kind) {
    if (dialog_ != DialogPhase::None) return false;
    dialog_ = DialogPhase::Open;
    kind_ = kind;
    // A won or failed dialog settles the level, so no older outcome may surface later.
    if (kind != DialogKind::Pause) kept_.reset();
    return true;
}

bool TurnState::dialogResumed() {
    if (dialog_ != DialogPhase::Open || kind_ != DialogKind::Pause) return false;
    dialog_ = DialogPhase::Closing;
    return true;
}

std::optional<DialogKind> TurnState::dialogGone() {
    if (dialog_ != DialogPhase::Closing) return std::nullopt;
    dialog_ = DialogPhase::None;
    if (!kept_) return std::nullopt;
    const DialogKind next = dialogKindOf(*kept_);
    // Cleared so that the outcome is handed out once.
    kept_.reset();
    return next;
}
