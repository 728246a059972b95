// The game scene's dialog flow: the pause button, opening the game dialog in its three variants,
// and what each of the dialog's buttons does to the game.
#include <cstdlib>
#include <optional>

#include "app/AudioManager.h"
#include "app/AudioSwitches.h"
#include "core/DataHolder.h"
#include "core/SceneGame.h"
#include "dialogs/DialogGame.h"
#include "engine/actions/Actions.h"
#include "engine/actions/Easing.h"
#include "engine/director/Director.h"
#include "engine/ui/Menu.h"
#include "online/HighscoreExchange.h"
#include "platform/TradeHelper.h"
#include "scenes/SceneMenu.h"

namespace {

void click() { AudioSwitches::click(); }

// Translucent black behind a dialog.
constexpr eng::Color4B kDim{0, 0, 0, 157};

}  // namespace

void SceneGame::interstitialRoll() {
    if (std::rand() % 100 > 49) TradeHelper::showIntertitial();
}

void SceneGame::pauseButtonHandler() {
    click();
    if (!turn.mayPause()) {
        TradeHelper::showToast("Please wait until end of turn !", false);
        return;
    }
    createDialog(modeOf(DialogKind::Pause));
    interstitialRoll();
}

void SceneGame::createDialog(int mode) {
    if (const std::optional<DialogKind> kind = dialogKindOf(mode)) openDialogOf(*kind);
}

void SceneGame::openDialogOf(DialogKind kind) {
    if (!turn.mayOpenDialog()) return;
    if (kind == DialogKind::Win) {
        AudioManager::pauseMusic(false);
        AudioManager::playSound("raw/so-win.mp3", 0.8f, false);
        saveWin();
    } else if (kind == DialogKind::Failed) {
        AudioManager::pauseMusic(false);
        AudioManager::playSound("raw/so-fail.mp3", 0.9f, false);
    }
    dimLayer = eng::ColorLayer::create(kDim);
    if (dimLayer) addChild(dimLayer, 3);
    openDialog = DialogGame::create(modeOf(kind));
    if (!openDialog) {
        // Without its dialog the scene goes on as it was.
        if (dimLayer) dimLayer->removeFromParent(true);
        dimLayer = nullptr;
        return;
    }
    addChild(openDialog, 3);
    turn.dialogOpened(kind);
    syncButtons();
    // After the dialog is built, so that it shows the score reached and records it as the best.
    if (kind == DialogKind::Failed) resetData();
    wireDialog(openDialog);
}

void SceneGame::wireDialog(DialogGame* dialog) {
    dialog->sound([this] { toggleSound(); });
    dialog->music([this] { toggleMusic(); });
    dialog->exit([this] { exitToMenu(); });
    dialog->resume([this] { resumeGame(); });
    dialog->back([this] { backToMenu(); });
    dialog->replay([this] { replayLevel(); });
    dialog->next([this] { nextLevel(); });
    dialog->submit([this] { submitScore(); });
}

void SceneGame::postHighscoreSubmit() { HighscoreExchange::send(&SceneGame::onHighscoreSubmit); }

void SceneGame::onHighscoreSubmit(eng::HttpClient*, eng::HttpResponse* response) {
    const HighscoreReply reply = HighscoreExchange::receive(response);
    if (reply.kind != HighscoreReply::Kind::Data) return;
    HighscoreExchange::keepMessage(reply);
    HighscoreExchange::noticeNewVersion(reply);
    HighscoreExchange::keepRank(reply);
    HighscoreExchange::keepGift(reply);
    HighscoreExchange::openPage(reply);
}

void SceneGame::leaveFor(eng::Scene* next, bool throughWhite) {
    if (!next) return;
    eng::Director::instance().replaceScene(next, 0.5f, throughWhite ? eng::Color3B::white() : eng::Color3B::black());
}

// --- the eight actions ---

void SceneGame::toggleSound() { AudioSwitches::flipSound(); }

void SceneGame::toggleMusic() { AudioSwitches::flipMusic(); }

void SceneGame::exitToMenu() {
    click();
    if (openDialog) openDialog->disable();
    keepRun();
    runKept = true;
    // The turn stops here: what it would still score belongs to the run just stored.
    stopAllActions();
    leaveFor(SceneMenu::createScene(), false);
    interstitialRoll();
}

void SceneGame::resumeGame() {
    click();
    if (!openDialog || !turn.dialogResumed()) return;
    openDialog->disable();
    syncButtons();

    if (eng::ColorLayer* dim = dimLayer) {
        dim->runAction(eng::Sequence::create({
            eng::FadeOut::create(0.5),
            eng::CallBack::create([this, dim] {
                dim->removeFromParent(true);
                if (dimLayer == dim) dimLayer = nullptr;
            }),
        }));
    }
    DialogGame* dialog = openDialog;
    dialog->runAction(eng::Sequence::create({
        eng::Eased::create(eng::MoveTo::create(0.5, {384.0f, -640.0f}), eng::EaseCurve::QuarticOut),
        eng::CallBack::create([this, dialog] {
            dialog->removeFromParent(true);
            if (openDialog == dialog) openDialog = nullptr;
            // A level that ended under the dialog shows its outcome now.
            if (const std::optional<DialogKind> next = turn.dialogGone()) createDialog(modeOf(*next));
        }),
    }));
}

void SceneGame::backToMenu() {
    click();
    if (openDialog) openDialog->disable();
    stopAllActions();
    leaveFor(SceneMenu::createScene(), false);
    interstitialRoll();
}

void SceneGame::replayLevel() {
    click();
    if (openDialog) openDialog->disable();
    stopAllActions();
    leaveFor(SceneGame::createScene(), true);
    interstitialRoll();
}

void SceneGame::nextLevel() {
    click();
    if (openDialog) openDialog->disable();
    stopAllActions();
    leaveFor(SceneGame::createScene(), true);
    // The won level was recorded when its dialog opened: this is the level about to be played.
    if (DataHolder::level % 5 == 0) TradeHelper::showIntertitial();
}

void SceneGame::submitScore() {
    click();
    postHighscoreSubmit();
}
