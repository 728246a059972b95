// The game scene's dialogs: the pause button, opening a dialog and the pause dialog's resume.
#include <cstdlib>
#include <string>

#include "app/AudioManager.h"
#include "core/SceneGame.h"
#include "engine/actions/Actions.h"
#include "engine/actions/Easing.h"
#include "engine/nodes/Menu.h"
#include "platform/TradeHelper.h"

void SceneGame::pauseButtonHandler() {
    AudioManager::playSound("raw/so-button.mp3", 1.0f, false);
    if (turnReady && !openDialog) {
        createDialog(0);
        // Every other pause, on average, shows an interstitial.
        if (std::rand() % 100 > 49) TradeHelper::showIntertitial();
        return;
    }
    TradeHelper::showToast("Please wait until end of turn !", false);
}

// Until the game dialog arrives with the dialog flow, a dialog is a plain placeholder node over
// the scene; the rest of the game sees exactly the states the real one gives: open, resumed and
// sliding out, gone.
void SceneGame::createDialog(int mode) {
    requestedDialogs.push_back(mode);
    if (openDialog) return;
    if (buttonMenu) buttonMenu->setEnabled(false);
    turnReady = false;
    eng::Node* holder = eng::Node::create();
    if (!holder) return;
    holder->setName("dialog-" + std::to_string(mode));
    holder->setPosition(384.0f, 640.0f);
    if (eng::Node* scene = parent()) scene->addChild(holder, 3);
    else addChild(holder, 3);
    openDialog = holder;
}

void SceneGame::resumeGame() {
    if (!openDialog || dialogClosing) return;
    resumeBoard();
    eng::Node* dialog = openDialog;
    dialog->runAction(eng::Sequence::create({
        eng::Eased::create(eng::MoveTo::create(0.5, {384.0f, -640.0f}), eng::EaseCurve::QuarticOut),
        eng::CallBack::create([this, dialog] {
            dialog->removeFromParent(true);
            openDialog = nullptr;
            dialogGone();
        }),
    }));
}
