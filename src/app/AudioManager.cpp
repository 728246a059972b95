// The audio front: each call tests its switch, if any, and forwards to the audio engine.
#include "app/AudioManager.h"

#include "engine/audio/AudioEngine.h"

bool AudioManager::SOUND_ENABLE = false;
bool AudioManager::MUSIC_ENABLE = false;

unsigned AudioManager::playSound(const char* path, float volume, bool loop) {
    if (!SOUND_ENABLE || !path) return 0;
    return eng::AudioEngine::instance().playEffect(path, loop, 1.0f, 0.0f, volume);
}

void AudioManager::playMusic(const char* path, float volume, bool loop) {
    if (!MUSIC_ENABLE || !path) return;
    // Track first, volume second: a track always plays at the volume of the latest call.
    eng::AudioEngine::instance().playMusic(path, loop);
    eng::AudioEngine::instance().setMusicVolume(volume);
}

void AudioManager::pauseSound(unsigned id, bool stop) {
    if (stop) eng::AudioEngine::instance().stopEffect(id);
    else eng::AudioEngine::instance().pauseEffect(id);
}

void AudioManager::stopAllSound() { eng::AudioEngine::instance().stopAllEffects(); }

void AudioManager::pauseMusic(bool stop) {
    if (stop) eng::AudioEngine::instance().stopMusic();
    else eng::AudioEngine::instance().pauseMusic();
}

void AudioManager::resumeMusic() {
    if (!MUSIC_ENABLE) return;
    eng::AudioEngine::instance().resumeMusic();
}
