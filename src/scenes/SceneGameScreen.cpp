// The game scene's life and screen: creation, start of a level's state, background, labels,
// the button menu and how touches reach the board.
#include <cstdlib>
#include <ctime>
#include <string>

#include "app/AppShell.h"
#include "app/AudioManager.h"
#include "app/ResourceManager.h"
#include "core/DataHolder.h"
#include "core/SceneGame.h"
#include "dialogs/DialogButtons.h"
#include "effects/FireFly.h"
#include "engine/actions/Actions.h"
#include "engine/actions/Easing.h"
#include "engine/director/Director.h"
#include "engine/input/Input.h"
#include "engine/nodes/BitmapLabel.h"
#include "engine/ui/Menu.h"
#include "engine/nodes/Sprite.h"
#include "platform/TradeHelper.h"

// Builds the playing screen and starts its state, in an order the steps depend on. init runs
// initialize first, because createUI shows shownScore and the DataHolder values; createBg comes
// before createUI because the number labels are hung on panel; the board and the per-frame hook
// follow. Touches are hooked up separately, in onEnter. The clock used for seeding is a
// replaceable function pointer, so a fixed one makes the rand() draws repeatable.
std::time_t (*SceneGame::seedClock)() = [] { return std::time(nullptr); };

namespace {

constexpr const char* kFont = "fonts/font.fnt";

// Gives null when the label cannot be made. With a null parent the label is still returned but
// hangs on no node, so it is not drawn; createUI meets this case when panel could not be made.
eng::BitmapLabel* numberLabel(int value, float scale, eng::Vec2 at, eng::Node* parent) {
    eng::BitmapLabel* label = eng::BitmapLabel::create(std::to_string(value), kFont, eng::TextAlign::Center);
    if (!label) return nullptr;
    label->setScale(scale);
    label->setPosition(at);
    if (parent) parent->addChild(label);
    return label;
}

}  // namespace

eng::Scene* SceneGame::createScene() { return eng::Scene::createHolding<SceneGame>(); }

SceneGame::SceneGame() { AppShell::gameSceneCreated(); }

SceneGame::~SceneGame() {
    // Pairs with the constructor's report, so a scene whose init failed is also counted out again
    // when it is destroyed.
    AppShell::gameSceneDestroyed();
    removeAllChildren(true);
}

bool SceneGame::init() {
    if (!eng::Layer::init()) return false;
    initialize();
    createBg();
    createUI();
    createLevel();
    scheduleUpdate();
    return true;
}

void SceneGame::onEnter() {
    eng::Layer::onEnter();
    registerTouchListener();
}

void SceneGame::registerTouchListener() {
    eng::TouchListener* listener = eng::TouchListener::create();
    if (!listener) return;
    listener->setSwallowTouches(true);
    // The callbacks hold a bare this, so the listener must not outlive the layer.
    listener->onBegan = [this](eng::Touch* t) { return onTouchBegan(t); };
    listener->onMoved = [this](eng::Touch* t) { onTouchMoved(t); };
    listener->onEnded = [this](eng::Touch* t) { onTouchEnded(t); };
    eng::Director::instance().input().addTouchListener(listener, this);
}

// Empty, like onTouchEnded: dragging and lifting change nothing, and whatever a touch does to the
// game starts in onTouchBegan.
void SceneGame::onTouchMoved(eng::Touch*) {}

void SceneGame::onTouchEnded(eng::Touch*) {}

void SceneGame::initialize() {
    AudioManager::playMusic("raw/mu-common.mp3", 1.0f, true);
    // Two digits at least: "07", "12".
    const std::string label = (DataHolder::level > 9 ? "" : "0") + std::to_string(DataHolder::level);
    TradeHelper::traceScene(label.c_str());
    // Must come before the moveType draw below. The generator is shared by the whole process, so
    // the title screen's later rand() draws continue from this seed too.
    std::srand(static_cast<unsigned>(seedClock()));
    // These resets stand before processSaveStr, so they cannot wipe out what it restores.
    eatenCount = 0;
    shownScore = 0;
    turn = TurnState{};  // the level intro, until its banner has gone
    // A continued run makes no draw here; a new one gets a moveType of 0, 1 or 2.
    if (DataHolder::conti) processSaveStr();
    else DataHolder::moveType = std::rand() % 3;
    // The label counts the last ten points up once the level has started.
    if (DataHolder::score > 9) shownScore = DataHolder::score - 10;
    // No panel, combo banner or level-clear picture exists yet; the null pointers say so until one
    // is made.
    openDialog = nullptr;
    comboBanner = nullptr;
    levelClearSprite = nullptr;
}

void SceneGame::createBg() {
    ResourceManager* res = ResourceManager::getInstance();
    if (eng::Sprite* bg = eng::Sprite::createWithTexture(res->getTexture("drawable/textures/background.jpg"))) {
        bg->setPosition(384.0f, 640.0f);
        addChild(bg, 0);
    }
    // Same z-order as the background but added after it, so the lights are drawn above it and
    // below the panel at 1.
    for (int i = 0; i < 20; ++i)
        if (FireFly* light = FireFly::create()) addChild(light, 0);
    panel = eng::Sprite::createWithFrame(res->getFrame("panel", "png"));
    if (panel) {
        // 758 wide, anchored at its bottom edge's centre: its lower left corner is kPanelOrigin.
        panel->setAnchorPoint({0.5f, 0.0f});
        // The labels in createUI use the panel's own space. Its left edge is at 384 - 379 = 5 and
        // its bottom at 220, so the score label at (373, 800) appears at (378, 1020) on the
        // screen.
        panel->setPosition(384.0f, 220.0f);
        addChild(panel, 1);
    }
}

void SceneGame::createUI() {
    levelLabel = numberLabel(DataHolder::level, 0.6f, {592.0f, 800.0f}, panel);
    // Starts from shownScore, not from the real score: with a score of 250 it first reads 240,
    // with 7 it reads 0.
    scoreLabel = numberLabel(shownScore, 0.65f, {373.0f, 800.0f}, panel);
    targetLabel = numberLabel(DataHolder::lv_ms, 0.6f, {152.0f, 800.0f}, panel);

    // The menu slides in from above the top edge and stays off until the level banner has gone.
    buttonMenu = eng::Menu::create();
    if (!buttonMenu) return;
    buttonMenu->setPosition(498.0f, 1330.0f);
    // The buttons are children of the menu and ride along with it: a drop of 170 in one second,
    // fast at first and slowing towards the end.
    buttonMenu->runAction(eng::Eased::create(eng::MoveTo::create(1.0, {498.0f, 1160.0f}), eng::EaseCurve::QuarticOut));
    buttonMenu->setEnabled(false);
    addChild(buttonMenu, 2);

    if (eng::MenuButton* pause = tintedButton(kPauseButton, [this] { pauseButtonHandler(); })) {
        pause->setAnchorPoint({0.0f, 0.0f});
        // Relative to the menu, so once the slide is over the pause button's corner rests at (648,
        // 1155).
        pause->setPosition(150.0f, -5.0f);
        buttonMenu->addChild(pause);
    }
    eng::MenuButton* change = tintedButton("bt-change", [this] { changeButtonHandler(); });
    // The pause button is already in the menu by now, so giving up here loses only the change
    // button and its count.
    if (!change) return;
    change->setAnchorPoint({0.0f, 0.0f});
    change->setPosition(0.0f, 0.0f);
    buttonMenu->addChild(change);

    // The item count sits on a badge at the change button's top right corner.
    eng::Sprite* icon = eng::Sprite::createWithFrame(ResourceManager::getInstance()->getFrame("ic-change", "png"));
    if (!icon) return;
    icon->setAnchorPoint({0.0f, 0.0f});
    icon->setPosition(57.0f, 57.0f);
    change->addChild(icon);
    changeLabel = eng::BitmapLabel::create(std::to_string(DataHolder::change), kFont, eng::TextAlign::Center);
    if (!changeLabel) return;
    changeLabel->setScale(0.4f);
    // Half the icon's size is its centre; the extra 2 shifts the number slightly right and up. As
    // a child of the icon it moves with the button.
    changeLabel->setPosition(icon->contentSize().width * 0.5f + 2.0f, icon->contentSize().height * 0.5f + 2.0f);
    icon->addChild(changeLabel);
}
