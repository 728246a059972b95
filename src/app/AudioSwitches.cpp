// The button click and the sound and music switches.
#include "app/AudioSwitches.h"

#include "app/AudioManager.h"
#include "core/RunStore.h"
#include "engine/settings/Settings.h"

namespace AudioSwitches {

// Both switches click before they invert their flag, so the click is played under the old setting,
// and then store the new value through RunStore.
void click() { AudioManager::playSound("raw/so-button.mp3", 1.0f, false); }

void flipSound() {
    click();
    AudioManager::SOUND_ENABLE = !AudioManager::SOUND_ENABLE;
    RunStore::storeSound(eng::Settings::instance(), AudioManager::SOUND_ENABLE);
}

void flipMusic() {
    click();
    AudioManager::MUSIC_ENABLE = !AudioManager::MUSIC_ENABLE;
    RunStore::storeMusic(eng::Settings::instance(), AudioManager::MUSIC_ENABLE);
    // The flag is already flipped here, so the branch acts on the new state.
    if (AudioManager::MUSIC_ENABLE) AudioManager::playMusic("raw/mu-common.mp3", 1.0f, true);
    else AudioManager::pauseMusic(false);
}

}  // namespace AudioSwitches
