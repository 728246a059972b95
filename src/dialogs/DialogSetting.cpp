// The settings panel's two switches, started from the stored switches.
#include "dialogs/DialogSetting.h"

#include "app/AudioManager.h"
#include "app/ResourceManager.h"
#include "dialogs/DialogButtons.h"
#include "engine/settings/Settings.h"
#include "engine/ui/Menu.h"

DialogSetting* DialogSetting::create() {
    return eng::createAutoreleased<DialogSetting>(RunStore::loadAudioSwitches(eng::Settings::instance()));
}

bool DialogSetting::init(const RunStore::AudioSwitches& stored) {
    if (!Dialog::init(ResourceManager::getInstance()->getFrame("text-setting", "png"))) return false;
    const eng::Size size = contentSize();
    // The pictures start from what is stored, and every tap changes both, so they always agree.
    AudioManager::SOUND_ENABLE = stored.sound;
    AudioManager::MUSIC_ENABLE = stored.music;
    if (!menu) return true;

    struct Switch {
        const char* on;
        const char* off;
        float x;
        bool isOn;
        Action DialogSetting::*field;
    };
    const Switch switches[] = {
        {"bt-sound-o", "bt-sound-f", 150.0f, AudioManager::SOUND_ENABLE, &DialogSetting::soundCallback},
        {"bt-music-o", "bt-music-f", size.width - 150.0f, AudioManager::MUSIC_ENABLE, &DialogSetting::musicCallback},
    };
    for (const Switch& s : switches) {
        // The action is looked up at the tap, so that it may be set after the switch is made.
        eng::MenuToggle* toggle = switchToggle(s.on, s.off, [this, field = s.field] {
            const Action action = this->*field;
            if (action) action();
        });
        if (!toggle) continue;
        menu->addChild(toggle);
        toggle->setPosition(s.x, size.height * 0.5f - 15.0f);
        if (!s.isOn) toggle->setSelectedIndex(1);
    }
    return true;
}
