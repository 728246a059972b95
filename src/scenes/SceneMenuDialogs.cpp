// The title screen's panels: opening the settings, rate and exit panels over the dimmed screen,
// the back key, closing a panel by a touch outside it, and what the panels' buttons do.
#include <cstdlib>
#include <optional>
#include <random>

#include "app/AudioManager.h"
#include "app/AudioSwitches.h"
#include "app/GameSettings.h"
#include "core/RunStore.h"
#include "dialogs/DialogConfirm.h"
#include "dialogs/DialogRate.h"
#include "dialogs/DialogSetting.h"
#include "engine/actions/Actions.h"
#include "engine/actions/Easing.h"
#include "engine/director/Director.h"
#include "engine/input/Input.h"
#include "engine/settings/Settings.h"
#include "engine/ui/Menu.h"
#include "platform/TradeHelper.h"
#include "scenes/SceneMenu.h"

namespace {

// The two kinds of createDialog.
constexpr int kSettingsPanel = 0;
constexpr int kBackKeyPanel = 1;

// Translucent black over the title screen while a panel is open.
constexpr eng::Color4B kDim{0, 0, 0, 157};
// Panels and their dim layer stand above everything of the title screen (z-orders 0 and 1).
constexpr int kPanelZ = 3;
// Where a closing panel slides to: a screen below, out of sight.
constexpr eng::Vec2 kGone{384.0f, -640.0f};
constexpr double kCloseTime = 0.5;

void clickSound() { AudioSwitches::click(); }

// The promoted game, uniform over the four. Not from rand(): that is seeded only when a game scene
// starts, so the first exit panel of every start would show the same game.
int drawPromotedSlot() {
    static std::minstd_rand source{std::random_device{}()};
    return std::uniform_int_distribution<int>(1, DialogConfirm::kPromotedGames)(source);
}

eng::Settings& store() { return eng::Settings::instance(); }

}  // namespace

void SceneMenu::onKeyReleased(int key) {
    if (key != eng::kKeyBack) return;
    // Over a panel, also one sliding away, the back key neither closes nor replaces it.
    if (openDialog) return;
    clickSound();
    createDialog(kBackKeyPanel);
    if (std::rand() % 100 > 49) TradeHelper::showIntertitial();
}

void SceneMenu::createDialog(int mode) {
    if (openDialog) return;
    if (mode != kSettingsPanel && mode != kBackKeyPanel) return;
    if (buttonMenu) buttonMenu->setEnabled(false);
    dimLayer = eng::ColorLayer::create(kDim);
    if (dimLayer) addChild(dimLayer, kPanelZ);

    bool opened = false;
    if (mode == kSettingsPanel) {
        opened = createDialogSetting();
    } else if (RunStore::ratePromptDue()) {
        opened = createDialogRate();
        // Counting starts again only once the prompt is really on screen.
        if (opened) RunStore::ratePromptShown(store());
    } else {
        opened = createDialogConfirm();
    }
    if (opened) return;
    // Without its panel the title screen goes on as it was, rather than dimmed with dead buttons.
    if (dimLayer) dimLayer->removeFromParent(true);
    dimLayer = nullptr;
    if (buttonMenu) buttonMenu->setEnabled(true);
}

bool SceneMenu::keepDialog(Dialog* dialog) {
    if (!dialog) return false;
    openDialog = dialog;
    // Added after the dim layer at the same z-order, so drawn above it.
    addChild(dialog, kPanelZ);
    return true;
}

bool SceneMenu::createDialogConfirm() {
    // A new promoted game each time the panel opens.
    const int slot = drawPromotedSlot();
    DialogConfirm* dialog = DialogConfirm::create(slot);
    if (!keepDialog(dialog)) return false;
    dialog->showGame([this, slot] { showGameHandler(slot); });
    dialog->accept([this] { quitHandler(); });
    return true;
}

bool SceneMenu::createDialogRate() {
    DialogRate* dialog = DialogRate::create();
    if (!keepDialog(dialog)) return false;
    dialog->rate([this] { rateGameHandler(); });
    dialog->share([this] { shareButtonHandler(); });
    dialog->exit([this] { quitHandler(); });
    return true;
}

bool SceneMenu::createDialogSetting() {
    DialogSetting* dialog = DialogSetting::create();
    if (!keepDialog(dialog)) return false;
    dialog->sound([this] { soundToggleHandler(); });
    dialog->music([this] { musicToggleHandler(); });
    return true;
}

void SceneMenu::onTouchEnded(eng::Touch* touch) {
    if (!touch) return;
    // Buttons take their own taps, so what arrives here missed every enabled one.
    const eng::Vec2 p = convertToNodeSpace(touch->location);
    if (!openDialog) return;
    // A tap on the panel beside its buttons leaves it open.
    if (openDialog->isTouched(p)) return;
    closeDialog();
}

void SceneMenu::closeDialog() {
    Dialog* dialog = openDialog;
    if (!dialog) return;
    dialog->disable();
    if (dimLayer) dimLayer->runAction(eng::FadeOut::create(kCloseTime));
    // A second touch outside while it slides runs these steps again on the same nodes; the first
    // sequence to end removes them, which stops the other.
    dialog->runAction(eng::Sequence::create({
        eng::Eased::create(eng::MoveTo::create(kCloseTime, kGone), eng::EaseCurve::QuarticOut),
        eng::CallBack::create([this, dialog] {
            if (openDialog != dialog) return;
            if (dimLayer) dimLayer->removeFromParent(true);
            dimLayer = nullptr;
            openDialog = nullptr;
            dialog->removeFromParent(true);
            if (buttonMenu) buttonMenu->setEnabled(true);
        }),
    }));
}

// --- the panels' buttons ---

void SceneMenu::quitHandler() {
    clickSound();
    eng::Director::instance().end();
}

void SceneMenu::showGameHandler(int slot) {
    clickSound();
    const std::optional<DialogConfirm::PromotedGame> game = DialogConfirm::promotedGame(slot);
    if (!game) return;
    eng::Director::instance().openURL(game->link);
    TradeHelper::traceGameClick(game->label);
}

void SceneMenu::rateGameHandler() {
    clickSound();
    eng::Director::instance().openURL(STORE_URL);
    RunStore::storeRated(store());
}

void SceneMenu::soundToggleHandler() { AudioSwitches::flipSound(); }

void SceneMenu::musicToggleHandler() { AudioSwitches::flipMusic(); }
