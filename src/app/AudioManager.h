// The game's one front to the audio engine, with the player's sound and music switches.
#pragma once

class AudioManager {
public:
    AudioManager() = delete;

    // Sound effects start only while this is on; false until the menu reads the settings.
    static bool SOUND_ENABLE;
    // Music starts or resumes only while this is on; false until the menu reads the settings.
    static bool MUSIC_ENABLE;

    // Plays an effect (pitch 1, pan 0, gain `volume`) and returns its id; with sound off plays
    // nothing and returns 0 (also 0 when the engine could not start it).
    static unsigned playSound(const char* path, float volume, bool loop);
    // With music on starts the track from its beginning, then sets the music volume; with music
    // off does nothing at all.
    static void playMusic(const char* path, float volume, bool loop);
    // Stops (`stop`) or pauses an effect, whatever the switches say.
    static void pauseSound(unsigned id, bool stop);
    // Stops every effect.
    static void stopAllSound();
    // Stops the music keeping its data (`stop`), or pauses it; whatever the switches say.
    static void pauseMusic(bool stop);
    // With music on resumes paused music; with music off does nothing.
    static void resumeMusic();
};
