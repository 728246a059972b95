// The game dialog's three variants: what each shows and which action each button runs.
#include "dialogs/DialogGame.h"

#include <string>

#include "app/AudioManager.h"
#include "app/ResourceManager.h"
#include "core/DataHolder.h"
#include "core/RunStore.h"
#include "dialogs/DialogButtons.h"
#include "engine/actions/Actions.h"
#include "engine/nodes/BitmapLabel.h"
#include "engine/settings/Settings.h"
#include "engine/ui/Menu.h"

namespace {

eng::SpriteFrame* frameOf(const char* name) { return ResourceManager::getInstance()->getFrame(name, "png"); }

// A row picture of the panel with its number in the slot 135 units from its right edge.
void addNumberRow(eng::Node* dialog, const char* frameName, eng::Vec2 at, int value, float scale) {
    eng::Sprite* row = eng::Sprite::createWithFrame(frameOf(frameName));
    if (!row) return;
    row->setName(frameName);
    row->setPosition(at);
    dialog->addChild(row);
    eng::BitmapLabel* label = eng::BitmapLabel::create(std::to_string(value), "fonts/font.fnt", eng::TextAlign::Center);
    if (!label) return;
    label->setScale(scale);
    label->setPosition(row->contentSize().width - 135.0f, row->contentSize().height * 0.5f);
    row->addChild(label);
}

}  // namespace

DialogGame* DialogGame::create(int mode) {
    const std::optional<DialogKind> kind = dialogKindOf(mode);
    if (!kind) return nullptr;
    return eng::createAutoreleased<DialogGame>(*kind);
}

bool DialogGame::init(DialogKind kind) {
    // Every variant starts with the pause title; the win and failed ones change it.
    if (!Dialog::init(frameOf("text-pause"))) return false;
    if (kind == DialogKind::Pause) buildPause();
    else buildResult(kind);
    return true;
}

void DialogGame::addButton(const char* frameName, float x, float y, Action DialogGame::*field) {
    // The action is looked up at the press, so that it may be set after the button is made.
    eng::MenuButton* button = tintedButton(frameName, [this, field] {
        const Action action = this->*field;
        if (action) action();
    });
    if (!button || !menu) return;
    button->setPosition(x, y);
    menu->addChild(button);
}

void DialogGame::buildPause() {
    const eng::Size size = contentSize();
    const RunStore::AudioSwitches stored = RunStore::loadAudioSwitches(eng::Settings::instance());
    AudioManager::SOUND_ENABLE = stored.sound;
    AudioManager::MUSIC_ENABLE = stored.music;

    struct Switch {
        const char* on;
        const char* off;
        float x;
        bool isOn;
        Action DialogGame::*field;
    };
    const Switch switches[] = {
        {"bt-sound-o", "bt-sound-f", 150.0f, AudioManager::SOUND_ENABLE, &DialogGame::soundCallback},
        {"bt-music-o", "bt-music-f", size.width - 150.0f, AudioManager::MUSIC_ENABLE, &DialogGame::musicCallback},
    };
    for (const Switch& s : switches) {
        eng::MenuToggle* toggle = switchToggle(s.on, s.off, [this, field = s.field] {
            const Action action = this->*field;
            if (action) action();
        });
        if (!toggle || !menu) continue;
        menu->addChild(toggle);
        toggle->setPosition(s.x, size.height * 0.5f - 15.0f);
        if (!s.isOn) toggle->setSelectedIndex(1);
    }
    addButton("bt-back", 150.0f, 15.0f, &DialogGame::exitCallback);
    addButton("bt-resume", size.width - 150.0f, 15.0f, &DialogGame::resumeCallback);
}

void DialogGame::buildResult(DialogKind kind) {
    const eng::Size size = contentSize();
    // The best shown below is never lower than the score shown.
    RunStore::recordBest(eng::Settings::instance());
    const bool won = kind == DialogKind::Win;
    if (won) addCrown();
    if (title) title->setFrame(frameOf(won ? "text-win" : "text-failed"));

    addNumberRow(this, "lb-score", {size.width * 0.5f, size.height - 195.0f}, DataHolder::score, 0.8f);
    addNumberRow(this, "lb-best", {size.width * 0.5f + 10.0f, size.height - 300.0f}, DataHolder::highscore, 0.85f);

    addButton("bt-back", 150.0f, 15.0f, &DialogGame::backCallback);
    addButton("bt-highscore", size.width * 0.5f, 15.0f, &DialogGame::submitCallback);
    if (won) addButton("bt-next", size.width - 150.0f, 15.0f, &DialogGame::nextCallback);
    else addButton("bt-replay", size.width - 150.0f, 15.0f, &DialogGame::replayCallback);
}

void DialogGame::addCrown() {
    const eng::Size size = contentSize();
    // Half a burst of rays behind the panel, turning about the middle of its top edge, with its
    // mirrored half beneath it.
    if (eng::Sprite* light = eng::Sprite::createWithFrame(frameOf("ic-crown-light"))) {
        light->setName("ic-crown-light");
        light->setAnchorPoint({0.5f, 0.0f});
        light->setPosition(size.width * 0.5f, size.height);
        addChild(light, -1);
        light->runAction(eng::RepeatForever::create(eng::RotateBy::create(3.0, 360.0f)));
        if (eng::Sprite* mirrored = eng::Sprite::createWithFrame(frameOf("ic-crown-light"))) {
            const eng::Size half = light->contentSize();
            mirrored->setAnchorPoint({0.5f, 0.0f});
            mirrored->setFlippedY(true);
            mirrored->setPosition(half.width * 0.5f, -half.height);
            light->addChild(mirrored);
        }
    }
    if (eng::Sprite* crown = eng::Sprite::createWithFrame(frameOf("ic-crown"))) {
        crown->setName("ic-crown");
        crown->setAnchorPoint({0.5f, 0.0f});
        crown->setPosition(size.width * 0.5f, size.height - 3.0f);
        addChild(crown, 0);
    }
}
