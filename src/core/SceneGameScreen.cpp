// The game scene's life and screen: creation, background, labels, menu, touches, saved board,
// and the dialog hooks the turn flow relies on.
#include <climits>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>

#include "app/AppShell.h"
#include "app/AudioManager.h"
#include "app/ResourceManager.h"
#include "core/Block.h"
#include "core/DataHolder.h"
#include "core/SceneGame.h"
#include "effects/FireFly.h"
#include "engine/actions/Actions.h"
#include "engine/actions/Easing.h"
#include "engine/director/Director.h"
#include "engine/input/Input.h"
#include "engine/nodes/BitmapLabel.h"
#include "engine/nodes/Menu.h"
#include "platform/TradeHelper.h"

std::time_t (*SceneGame::seedClock)() = [] { return std::time(nullptr); };

namespace {

constexpr const char* kFont = "fonts/font.fnt";

eng::BitmapLabel* numberLabel(int value, float scale, eng::Vec2 at, eng::Node* parent) {
    eng::BitmapLabel* label = eng::BitmapLabel::create(std::to_string(value), kFont, eng::TextAlign::Center);
    if (!label) return nullptr;
    label->setScale(scale);
    label->setPosition(at);
    if (parent) parent->addChild(label);
    return label;
}

}  // namespace

eng::Scene* SceneGame::createScene() {
    eng::Scene* scene = eng::Scene::create();
    if (!scene) return nullptr;
    SceneGame* layer = new (std::nothrow) SceneGame();
    if (!layer) return scene;
    if (!layer->init()) {
        layer->release();
        return scene;
    }
    layer->autorelease();
    scene->addChild(layer);
    return scene;
}

SceneGame::SceneGame() { AppShell::is_in_game = true; }

SceneGame::~SceneGame() {
    AppShell::is_in_game = false;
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
    listener->onBegan = [this](eng::Touch* t) { return onTouchBegan(t); };
    listener->onMoved = [this](eng::Touch* t) { onTouchMoved(t); };
    listener->onEnded = [this](eng::Touch* t) { onTouchEnded(t); };
    eng::Director::instance().input().addTouchListener(listener, this);
}

void SceneGame::initialize() {
    AudioManager::playMusic("raw/mu-common.mp3", 1.0f, true);
    const std::string label = (DataHolder::level > 9 ? "" : "0") + std::to_string(DataHolder::level);
    TradeHelper::traceScene(label.c_str());
    std::srand(static_cast<unsigned>(seedClock()));
    eatenCount = 0;
    shownScore = 0;
    turnReady = false;
    boardBusy = true;  // the level intro gives the board back
    introDone = false;
    dialogClosing = false;
    pendingOutcome = 0;
    if (DataHolder::conti) processSaveStr();
    else DataHolder::moveType = std::rand() % 3;
    if (DataHolder::score > 9) shownScore = DataHolder::score - 10;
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
    for (int i = 0; i < 20; ++i)
        if (FireFly* light = FireFly::create()) addChild(light, 0);
    panel = eng::Sprite::createWithFrame(res->getFrame("panel", "png"));
    if (panel) {
        panel->setAnchorPoint({0.5f, 0.0f});
        panel->setPosition(384.0f, 220.0f);
        addChild(panel, 1);
    }
}

void SceneGame::createUI() {
    levelLabel = numberLabel(DataHolder::level, 0.6f, {592.0f, 800.0f}, panel);
    scoreLabel = numberLabel(shownScore, 0.65f, {373.0f, 800.0f}, panel);
    targetLabel = numberLabel(DataHolder::lv_ms, 0.6f, {152.0f, 800.0f}, panel);

    // The pause and change buttons join the menu with the dialog flow and the change item.
    buttonMenu = eng::Menu::create();
    if (buttonMenu) {
        buttonMenu->setPosition(498.0f, 1330.0f);
        buttonMenu->runAction(eng::Eased::create(eng::MoveTo::create(1.0, {498.0f, 1160.0f}), eng::EaseCurve::QuarticOut));
        buttonMenu->setEnabled(false);
        addChild(buttonMenu, 2);
    }
}

// The burst of a removed block comes with the effects; its random draws (16 per removal) will sit
// here, in removal order.
void SceneGame::createEffect(int, int, int) {}

void SceneGame::showComboBanner(const char* frameName) {
    eng::SpriteFrame* frame = ResourceManager::getInstance()->getFrame(frameName ? frameName : "", "png");
    if (!comboBanner) {
        comboBanner = eng::Sprite::createWithFrame(frame);
        if (!comboBanner) return;
        if (panel) {
            comboBanner->setPosition(panel->contentSize().width * 0.5f, panel->contentSize().height * 0.5f);
            panel->addChild(comboBanner, 2);
        }
    }
    comboBanner->setFrame(frame);
    comboBanner->setScale(0.0f);
    comboBanner->setOpacity(255);
    comboBanner->stopAllActions();
    eng::Sprite* banner = comboBanner;
    comboBanner->runAction(eng::Sequence::create({
        eng::Eased::create(eng::ScaleTo::create(0.5, 1.0f), eng::EaseCurve::ElasticOut, 0.3f),
        eng::Delay::create(0.5),
        eng::CallBack::create([banner] { banner->runAction(eng::FadeOut::create(0.5)); }),
    }));
}

void SceneGame::processSaveStr() {
    const std::string text = DataHolder::save_str;
    std::vector<std::string> pieces;
    std::string piece;
    for (char ch : text) {
        if (ch == ',') {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += ch;
        }
    }
    // Read as atoi reads (white space, sign, digits, the rest ignored, no digits give 0), except
    // that a number beyond the int range is held at its end instead of being undefined.
    for (const std::string& p : pieces) {
        const long value = std::strtol(p.c_str(), nullptr, 10);
        savedTypes.push_back(value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value));
    }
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
