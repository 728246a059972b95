// The title screen's life and its top half: the stored run, background, lights, message strip,
// logo and rank badge.
#include "scenes/SceneMenu.h"

#include <string>

#include "app/AudioManager.h"
#include "app/ResourceManager.h"
#include "core/DataHolder.h"
#include "core/RunStore.h"
#include "effects/FireFly.h"
#include "engine/actions/Actions.h"
#include "engine/actions/Easing.h"
#include "engine/director/Director.h"
#include "engine/input/Input.h"
#include "engine/nodes/BitmapLabel.h"
#include "engine/nodes/NineSliceSprite.h"
#include "engine/nodes/Sprite.h"
#include "engine/settings/Settings.h"

namespace {

// Sets up the title screen and keeps its rank badge current. The stored run is loaded by
// initialize before createBg reads the message and the rank from DataHolder; the buttons and the
// per-frame hook follow, and input is hooked up in onEnter. The nodes createBg keeps in
// informLabel, rankBadge and rankLabel are used again when a highscore reply arrives, which is why
// applyRank can run at any time and checks them for null. A node that cannot be made is skipped
// and the rest of the screen still gets built.
constexpr const char* kFont = "fonts/font.fnt";
constexpr int kLights = 20;
// Seconds the message takes to cross the strip once.
constexpr double kScrollPass = 12.0;

// The sheets list their frames with the ending, such as "logo.png"; callers pass the bare name and
// the ending is supplied here.
eng::SpriteFrame* frameNamed(const char* name) { return ResourceManager::getInstance()->getFrame(name, "png"); }

}  // namespace

eng::Scene* SceneMenu::createScene() { return eng::Scene::createHolding<SceneMenu>(); }

SceneMenu::~SceneMenu() { removeAllChildren(true); }

bool SceneMenu::init() {
    if (!eng::Layer::init()) return false;
    initialize();
    createBg();
    createButtons();
    scheduleUpdate();
    return true;
}

void SceneMenu::onEnter() {
    eng::Layer::onEnter();
    registerTouchListener();
    if (eng::KeyListener* keys = eng::KeyListener::create()) {
        // Holds a bare this, as the touch callbacks do, so the listener must not outlive the
        // layer.
        keys->onReleased = [this](int key) { onKeyReleased(key); };
        eng::Director::instance().input().addKeyListener(keys, this);
    }
}

void SceneMenu::registerTouchListener() {
    eng::TouchListener* listener = eng::TouchListener::create();
    if (!listener) return;
    listener->setSwallowTouches(true);
    listener->onBegan = [this](eng::Touch* t) { return onTouchBegan(t); };
    listener->onMoved = [this](eng::Touch* t) { onTouchMoved(t); };
    listener->onEnded = [this](eng::Touch* t) { onTouchEnded(t); };
    eng::Director::instance().input().addTouchListener(listener, this);
}

// Claiming every touch leaves the decision to onTouchEnded, which closes an open panel when the
// touch ended outside it.
bool SceneMenu::onTouchBegan(eng::Touch*) { return true; }

void SceneMenu::onTouchMoved(eng::Touch*) {}

void SceneMenu::initialize() {
    eng::Settings& store = eng::Settings::instance();
    RunStore::load(store);
    const RunStore::AudioSwitches audio = RunStore::loadAudioSwitches(store);
    // The switches are set before the music is requested, so the stored choice already stands at
    // that moment.
    AudioManager::SOUND_ENABLE = audio.sound;
    AudioManager::MUSIC_ENABLE = audio.music;
    AudioManager::playMusic("raw/mu-common.mp3", 1.0f, true);
    // createDialog refuses to open anything while this is set, so a new title screen has to begin
    // with null.
    openDialog = nullptr;
}

void SceneMenu::createBg() {
    if (eng::Sprite* bg = eng::Sprite::createWithTexture(
            ResourceManager::getInstance()->getTexture("drawable/textures/background.jpg"))) {
        bg->setPosition(384.0f, 640.0f);
        addChild(bg, 0);
    }
    for (int i = 0; i < kLights; ++i)
        if (FireFly* light = FireFly::create()) addChild(light, 0);

    // The message strip spans the width from y 660 to 760; the message enters at its right end.
    if (eng::NineSliceSprite* strip = eng::NineSliceSprite::createWithFrame(frameNamed("black-area"))) {
        strip->setContentSize({768.0f, 100.0f});
        strip->setAnchorPoint({0.5f, 0.0f});
        strip->setPosition(384.0f, 660.0f);
        // Starts invisible, since FadeIn only brings the opacity up from here over two seconds.
        strip->setOpacity(0);
        strip->runAction(eng::FadeIn::create(2.0));
        addChild(strip, 1);
        informLabel = eng::BitmapLabel::create(DataHolder::inform, kFont, eng::TextAlign::Left);
        if (informLabel) {
            // Just past the right edge and at half height: 768 + 10 = 778 and 100 / 2 = 50. With
            // the label anchored at its left middle, this is where the text's first letter starts.
            const eng::Vec2 entry{strip->contentSize().width + 10.0f, strip->contentSize().height * 0.5f};
            informLabel->setScale(0.8f);
            informLabel->setAnchorPoint({0.0f, 0.5f});
            informLabel->setPosition(entry);
            strip->addChild(informLabel);
            // The exit point is fixed by this first text; a later message keeps it.
            const eng::Vec2 exit{-informLabel->contentSize().width - 10.0f, entry.y};
            // The move of zero length jumps the label back to the entry point for the next pass. A
            // pass takes 12 seconds whatever the text, so longer messages run faster: a text 600
            // wide goes from 778 to -610, which is 1388 units or about 116 a second.
            informLabel->runAction(eng::RepeatForever::create(
                eng::Sequence::create({eng::MoveTo::create(kScrollPass, exit), eng::MoveTo::create(0.0, entry)})));
        }
    }

    if (eng::Sprite* logo = eng::Sprite::createWithFrame(frameNamed("logo"))) {
        logo->setAnchorPoint({0.5f, 0.0f});
        // Anchored at its bottom edge, the logo starts 80 above the screen's top at 1280 and falls
        // 580 to rest at 780, fading in during the same second.
        logo->setPosition(384.0f, 1360.0f);
        logo->setOpacity(0);
        logo->runAction(eng::Parallel::create(
            {eng::Eased::create(eng::MoveTo::create(1.0, {384.0f, 780.0f}), eng::EaseCurve::BounceOut),
             eng::FadeIn::create(1.0)}));
        addChild(logo, 1);
    }

    // The badge slides in from the left until its top-left corner meets the screen's.
    rankBadge = eng::Sprite::createWithFrame(frameNamed("rank-text"));
    // Without the badge there is nothing to carry the number: rankLabel stays null and later
    // applyRank calls return at once.
    if (!rankBadge) return;
    rankBadge->setAnchorPoint({0.0f, 1.0f});
    rankBadge->setPosition(-300.0f, 1280.0f);
    // MoveBy adds to the starting point, so the two distances must match: -300 + 300 = 0, the left
    // edge. The wait of half a second makes the badge arrive just as the logo's fall ends.
    rankBadge->runAction(eng::Sequence::create(
        {eng::Delay::create(0.5), eng::Eased::create(eng::MoveBy::create(0.5, {300.0f, 0.0f}), eng::EaseCurve::QuarticOut)}));
    addChild(rankBadge, 1);
    rankLabel = eng::BitmapLabel::create("???", kFont, eng::TextAlign::Left);
    if (rankLabel) {
        rankLabel->setScale(0.7f);
        rankLabel->setAnchorPoint({0.0f, 0.0f});
        rankLabel->setPosition(110.0f, 10.0f);
        rankBadge->addChild(rankLabel);
    }
    // Comes last because it changes both the badge and the label made above.
    applyRank(DataHolder::rank);
}

void SceneMenu::applyRank(int rank) {
    if (!rankBadge) return;
    // The three best ranks have a badge of their own; the others show their number.
    const bool medal = rank >= 1 && rank <= 3;
    const std::string frame = medal ? "rank-" + std::to_string(rank) : std::string("rank-text");
    // Set on every call, so a rank that falls out of the top three gets the plain badge back. Rank
    // 2 takes "rank-2" and hides the number; rank 17 takes "rank-text" and shows 17.
    rankBadge->setFrame(frameNamed(frame.c_str()));
    if (!rankLabel) return;
    rankLabel->setVisible(!medal);
    if (rank != 0) rankLabel->setText(std::to_string(rank));
}
