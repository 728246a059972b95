// The title screen's buttons: the rising button row, the settings button and their handlers.
#include <cstdio>
#include <functional>

#include "app/AudioManager.h"
#include "app/AudioSwitches.h"
#include "dialogs/DialogButtons.h"
#include "app/GameSettings.h"
#include "app/ResourceManager.h"
#include "core/DataHolder.h"
#include "core/SceneGame.h"
#include "engine/actions/Actions.h"
#include "engine/actions/Easing.h"
#include "engine/director/Director.h"
#include "engine/nodes/Sprite.h"
#include "engine/ui/Menu.h"
#include "platform/TradeHelper.h"
#include "scenes/SceneMenu.h"

namespace {

void clickSound() { AudioSwitches::click(); }

struct ButtonPlace {
    const char* frame;
    eng::Vec2 anchor;
    eng::Vec2 position;
    void (SceneMenu::*handler)();
};

// Play in the middle; below it share, rate, highscore and more games on one baseline, with a gap
// at the centre line between rate and highscore.
constexpr ButtonPlace kButtons[] = {
    {"bt-play", {0.5f, 0.5f}, {384.0f, 500.0f}, &SceneMenu::playButtonHandler},
    {"bt-highscore", {0.0f, 0.0f}, {399.0f, 260.0f}, &SceneMenu::highscoreButtonHandler},
    {"bt-rate", {1.0f, 0.0f}, {369.0f, 260.0f}, &SceneMenu::rateButtonHandler},
    {"bt-moregame", {0.0f, 0.0f}, {549.0f, 260.0f}, &SceneMenu::moreGameButtonHandler},
    {"bt-share", {1.0f, 0.0f}, {219.0f, 260.0f}, &SceneMenu::shareButtonHandler},
};

}  // namespace

void SceneMenu::createButtons() {
    buttonMenu = eng::Menu::create();
    if (!buttonMenu) return;
    // The whole row rises from a screen below into place.
    buttonMenu->setPosition(0.0f, -1280.0f);
    buttonMenu->runAction(eng::Eased::create(eng::MoveTo::create(1.0, {0.0f, 0.0f}), eng::EaseCurve::QuarticOut));
    addChild(buttonMenu, 1);

    for (const ButtonPlace& place : kButtons) {
        eng::MenuButton* button = tintedButton(place.frame, [this, handler = place.handler] { (this->*handler)(); });
        if (!button) continue;
        button->setAnchorPoint(place.anchor);
        button->setPosition(place.position);
        buttonMenu->addChild(button);
        if (place.handler == &SceneMenu::playButtonHandler)
            button->runAction(eng::RepeatForever::create(
                eng::Sequence::create({eng::ScaleTo::create(1.0, 1.05f), eng::ScaleTo::create(1.0, 1.0f)})));
    }

    runAction(eng::Sequence::create({eng::Delay::create(1.0), eng::CallBack::create([this] { addSettingButton(); })}));
}

// Made a second after the menu, above the top edge, and dropped into the top-right corner.
void SceneMenu::addSettingButton() {
    if (!buttonMenu) return;
    eng::MenuButton* setting = tintedButton("bt-setting", [this] { settingButtonHandler(); });
    if (!setting) return;
    setting->setPosition(694.0f, 1420.0f);
    setting->runAction(eng::Eased::create(eng::MoveTo::create(0.5, {694.0f, 1210.0f}), eng::EaseCurve::QuarticOut));
    buttonMenu->addChild(setting);
}

void SceneMenu::playButtonHandler() {
    clickSound();
    // A second tap during the fade must not start a second game.
    if (buttonMenu) buttonMenu->setEnabled(false);
    if (eng::Scene* game = SceneGame::createScene())
        eng::Director::instance().replaceScene(game, 0.5f, eng::Color3B{255, 255, 255});
}

void SceneMenu::highscoreButtonHandler() {
    clickSound();
    postHighscoreSubmit();
}

void SceneMenu::rateButtonHandler() {
    clickSound();
    eng::Director::instance().openURL(STORE_URL);
}

void SceneMenu::moreGameButtonHandler() {
    clickSound();
    eng::Director::instance().openURL(DEVELOPER_URL);
}

void SceneMenu::shareButtonHandler() {
    clickSound();
    char text[64];
    std::snprintf(text, sizeof text, "Can you beat me with %d score ?", DataHolder::highscore);
    TradeHelper::share(text, STORE_URL);
}

void SceneMenu::settingButtonHandler() {
    clickSound();
    createDialog(0);
}
