// The game scene's turn flow: taps, the timed steps of a turn, scoring, the level's start and end.
#include <climits>
#include <optional>
#include <string>

#include "app/AppShell.h"
#include "app/AudioManager.h"
#include "app/ResourceManager.h"
#include "core/Block.h"
#include "core/DataHolder.h"
#include "core/SceneGame.h"
#include "core/Scoring.h"
#include "engine/actions/Actions.h"
#include "engine/actions/Easing.h"
#include "engine/input/Input.h"
#include "engine/nodes/BitmapLabel.h"
#include "engine/ui/Menu.h"
#include "engine/nodes/NineSliceSprite.h"

// A tap becomes a turn here, and delayed callbacks carry it to its end: this helper queues a delay
// and a callback as one action on the scene. onTouchBegan starts the turn, snapAndClose closes the
// columns, checkTurnEnd looks for remaining moves, and finishLevel picks the closing dialog. The
// turn object decides what may happen at each moment, so changes of phase must be reported to it
// before its answers are used. Score, target and column movement are shared through DataHolder,
// while update() lets the visible score catch up frame by frame.
void SceneGame::after(double seconds, std::function<void()> fn) {
    runAction(eng::Sequence::create({eng::Delay::create(seconds), eng::CallBack::create(std::move(fn))}));
}

// --- a turn ---

bool SceneGame::onTouchBegan(eng::Touch* touch) {
    // Returning true even for a refused tap claims the touch, and the listener swallows what is
    // claimed.
    if (!touch || !turn.mayStartTurn()) return true;
    const int hit = hitCell(convertToNodeSpace(touch->location) - kPanelTapOrigin);
    if (hit < 0) return true;
    turn.startTurn();
    // Cells are numbered column by column: index c * kRows + r splits back into column c and row
    // r.
    checkEating(hit / BoardModel::kRows, hit % BoardModel::kRows);
    swapBlocks();
    return true;
}

void SceneGame::snapAndClose() {
    board.clearMarks();
    for (int i = 0; i < BoardModel::kCells; ++i) mirrorBlock(i);
    resortPos();
    if (DataHolder::moveType == 1) {
        moveColR();
    } else if (DataHolder::moveType == 2) {
        moveColLC();
        moveColRC();
    } else {
        // Type 0 and any value other than 1 or 2 land here, so an unexpected stored value still
        // closes the columns.
        moveColL();
    }
    after(0.4, [this] { checkTurnEnd(); });
}

void SceneGame::checkTurnEnd() {
    eatenCount = 0;
    resortPos();
    const bool movesLeft = canContinue();
    turn.turnEnded(movesLeft);
    if (!movesLeft) sweepBoard();
}

void SceneGame::sweepBoard() {
    for (int c = 0; c < BoardModel::kColumns; ++c)
        for (int r = 0; r < BoardModel::kRows; ++r)
            if (!board.isEmpty(c, r)) eatBlock(c, r, 1);
    after(1.0, [this] { finishLevel(); });
}

void SceneGame::finishLevel() {
    // A dialog on screen (the pause dialog, open or still sliding out) keeps the outcome until it
    // has gone.
    if (const std::optional<DialogKind> kind = turn.levelDecided(outcomeFor(DataHolder::score, DataHolder::lv_ms)))
        createDialog(modeOf(*kind));
}

// Call this after a change of phase, since it copies the current answer to the menu. The buttons
// stay on during a running turn; only the intro and an open dialog switch them off.
void SceneGame::syncButtons() {
    if (buttonMenu) buttonMenu->setEnabled(turn.buttonsOn());
}

// --- scoring ---

void SceneGame::increaseScore(int points) {
    // A stored score at the end of the int range stays there instead of wrapping.
    const long long sum = static_cast<long long>(DataHolder::score) + points;
    // The sum is made in 64 bits, so it can pass the limit before it is tested: 2147483600 + 60 is
    // stored as 2147483647.
    DataHolder::score = sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : static_cast<int>(sum);
}

void SceneGame::combo() {
    const ComboAward award = comboFor(eatenCount);
    if (!award.banner) return;
    showComboBanner(award.banner);
    increaseScore(award.bonus);
    AudioManager::playSound(award.sound, 1.0f, false);
    // Spent once paid, so the same blocks cannot earn a second bonus.
    eatenCount = 0;
}

// Level 2 at score 500 sums one term, 200 + 1 = 201; a quarter is 50.25, cut to 50, which gives
// 550.
int SceneGame::calculateScore() const { return targetScore(DataHolder::level, DataHolder::score); }

// --- the level ---

void SceneGame::createLevel() {
    createBlocks();
    // Zero means no target has been set. A stored one is kept, because working it out again from a
    // score that has grown would raise it in the middle of a level.
    if (DataHolder::lv_ms == 0) DataHolder::lv_ms = calculateScore();
    // init() builds the label before this method runs, so it may still show the old zero.
    if (targetLabel) targetLabel->setText(std::to_string(DataHolder::lv_ms));
    after(2.0, [this] { showLevelBanner(); });
}

void SceneGame::showLevelBanner() {
    eng::NineSliceSprite* banner =
        eng::NineSliceSprite::createWithFrame(ResourceManager::getInstance()->getFrame("black", "png"));
    if (!banner) {
        // Without the banner the level still has to start.
        endIntro();
        return;
    }
    banner->setName("level-banner");
    banner->setContentSize({768.0f, 150.0f});
    banner->setPosition(384.0f, 640.0f);
    banner->setScale(1.0f, 0.0f);
    addChild(banner, 2);
    if (eng::BitmapLabel* label =
            eng::BitmapLabel::create("LEVEL : " + std::to_string(DataHolder::level), "fonts/font.fnt")) {
        label->setScale(1.5f);
        label->setPosition(banner->contentSize().width * 0.5f, banner->contentSize().height * 0.5f);
        banner->addChild(label);
    }
    banner->runAction(eng::Sequence::create({
        eng::Eased::create(eng::ScaleTo::create(0.5, 1.0f, 1.0f), eng::EaseCurve::QuarticOut),
        eng::Delay::create(0.5),
        eng::Eased::create(eng::ScaleTo::create(0.5, 1.0f, 0.0f), eng::EaseCurve::BackIn),
        eng::CallBack::create([this, banner] {
            banner->removeFromParent(true);
            endIntro();
        }),
    }));
}

void SceneGame::endIntro() {
    // A stored run can hold a board without moves (left so by an earlier version of the game, or
    // emptied): its level is over, and no tap or change item could end it.
    const bool movesLeft = canContinue();
    turn.introEnded(movesLeft);
    syncButtons();
    if (!movesLeft) sweepBoard();
}

void SceneGame::showLevelClear() {
    // The sprite pointer doubles as the "already shown" mark, needed because update() asks again
    // frame after frame.
    if (levelClearSprite || DataHolder::score < DataHolder::lv_ms) return;
    AudioManager::playSound("raw/so-clear.mp3", 1.0f, false);
    levelClearSprite = eng::Sprite::createWithFrame(ResourceManager::getInstance()->getFrame("lv-clear", "png"));
    if (!levelClearSprite) return;
    addChild(levelClearSprite, 2);
    levelClearSprite->setPosition(384.0f, 640.0f);
    levelClearSprite->setScale(0.0f);
    levelClearSprite->runAction(eng::Sequence::create({
        eng::Eased::create(eng::ScaleTo::create(0.5, 1.0f), eng::EaseCurve::ElasticOut, 0.3f),
        eng::Blink::create(0.5, 3),
        eng::Delay::create(0.5),
        eng::Parallel::create({
            eng::Eased::create(eng::ScaleTo::create(0.5, 0.5f), eng::EaseCurve::QuadraticOut),
            eng::Eased::create(eng::MoveTo::create(0.5, {150.0f, 1195.0f}), eng::EaseCurve::QuadraticOut),
        }),
    }));
}

void SceneGame::updateScore() {
    // One point per call: from 40 to 65 takes 25 frames.
    if (shownScore >= DataHolder::score) return;
    ++shownScore;
    if (scoreLabel) scoreLabel->setText(std::to_string(shownScore));
}

void SceneGame::update(float dt) {
    eng::Layer::update(dt);
    // Back from the background during a game: the pause dialog, unless a dialog is on screen.
    if (AppShell::is_hide) {
        if (turn.mayOpenDialog()) createDialog(modeOf(DialogKind::Pause));
        // Cleared even when no dialog could open, so the pause dialog does not pop up later, once
        // the present one has gone.
        AppShell::is_hide = false;
    }
    if (turn.mayShowLevelClear()) showLevelClear();
    if (turn.mayCountScore()) updateScore();
}
