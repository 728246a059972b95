// The audio engine: sound effects with ids and one music track, on SDL_mixer.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace eng {

struct MixerLibrary;

// Plays short sound effects (each with an id) and one background-music track.
//
// Paths are asset paths, resolved with Files::fullPath. SDL_mixer and the sound device are opened
// on first use. When either cannot be had (a machine without sound or without SDL_mixer) every
// call still works and is recorded, and nothing plays: playEffect still hands out a fresh non-zero
// id, so that the game behaves the same with or without a sound card; isEffectPlaying and
// isMusicPlaying then report false. A failed open is remembered until shutdown(),
// setDeviceName() or setMixerLibrary(), so it is not retried per call.
//
// A file that cannot be read or decoded is refused once, with one warning naming it, and then
// left alone: later plays and preloads of it do nothing, quietly, until unloadEffect() of that
// file (effects) or shutdown() (effects and music).
//
// Every call is recorded (see record()), whether or not anything could be played, so tests can
// see what the game asked for. Main thread only.
class AudioEngine {
public:
    // One request made of the engine.
    struct Entry {
        std::string op;      // "playEffect", "pauseEffect", "playMusic", "setMusicVolume", ...
        std::string file;    // the asset path as given; for pause/resume/stop of a running effect,
                             // its file (empty when it has ended or there is no device)
        float volume = 0;    // playEffect: the gain; setMusicVolume: the level; playMusic: the
                             // music volume in force when it starts; 0 for every other request
        bool loop = false;   // playEffect and playMusic: whether it repeats
        unsigned id = 0;     // effect requests: the effect's id; 0 otherwise
    };

    static AudioEngine& instance();

    // Starts the file as a sound effect and returns its id, never 0 for a started effect and never
    // the id of an effect still running; returns 0 when the file cannot be read or decoded
    // (one warning, then refused quietly) or no channel can be had. Pitch is not supported by SDL_mixer: any pitch
    // plays at 1.0 (one warning for a pitch other than 1.0). Pan runs from -1 (left) over 0
    // (centre) to 1 (right), gain from 0 to 1; values outside are clamped, NaN reads as 0.
    // Without a device, plays nothing and returns a fresh non-zero id.
    unsigned playEffect(const std::string& path, bool loop, float pitch, float pan, float gain);
    // Pauses the effect; does nothing for an id that is unknown or has ended.
    void pauseEffect(unsigned id);
    // Resumes a paused effect; does nothing for an id that is unknown or has ended.
    void resumeEffect(unsigned id);
    // Stops the effect; does nothing for an id that is unknown or has ended.
    void stopEffect(unsigned id);
    // Stops every effect, paused ones included; the music goes on.
    void stopAllEffects();
    // Loads and keeps the effect's data so that the first play does not read the file;
    // a file that cannot be loaded gives one warning. A file still on its way is loaded once it
    // has come; until then plays of it are silent (0).
    void preloadEffect(const std::string& path);
    // Stops every effect playing the file and frees its data, or forgets that it was refused, so
    // that the next play reads it again; does nothing for a file neither loaded nor refused.
    void unloadEffect(const std::string& path);
    // Whether the effect is running and not paused; false for an unknown or ended id.
    bool isEffectPlaying(unsigned id) const;
    // Whether the effect is paused; false for an unknown or ended id.
    bool isEffectPaused(unsigned id) const;

    // Starts the file as the music from its beginning, replacing the current track, repeating
    // forever when loop is true; a file that cannot be loaded gives one warning (then is refused
    // quietly) and the previous track stays stopped. The track's data is kept for the next play.
    // A track that cannot start yet, its file still on its way (ArrivingFiles) or sound not yet
    // allowed (SoundPermission), starts once it can, unless other music or stopMusic was asked
    // for meanwhile; paused meanwhile, it starts paused, and resumeMusic lets it play.
    void playMusic(const std::string& path, bool loop);
    // Pauses the music; does nothing when none plays.
    void pauseMusic();
    // Resumes paused music; does nothing when the music is not paused.
    void resumeMusic();
    // Stops the music without releasing its data.
    void stopMusic();
    // Sets the music volume from 0 to 1 (clamped, NaN reads as 0); it holds for later tracks too.
    void setMusicVolume(float volume);
    // The music volume last set; 1 at start.
    float musicVolume() const;
    // Loads and keeps the track's data; a file that cannot be loaded gives one warning.
    void preloadMusic(const std::string& path);
    // Whether a track is playing and not paused; false without a device.
    bool isMusicPlaying() const;
    // Whether the track is paused.
    bool isMusicPaused() const;

    // Everything asked of the engine since the last clearRecord(), oldest first. Kept at a
    // bounded size: past 4096 entries the oldest half is dropped.
    const std::vector<Entry>& record() const { return record_; }
    void clearRecord() { record_.clear(); }

    // The output device opened on first use; empty (the default) means the system's default.
    // Takes effect at the next open: it closes the device when it is open.
    void setDeviceName(const std::string& name);
    // Opens the device when not yet tried and returns whether one is open.
    bool hasDevice();
    // The file SDL_mixer is opened from, as the loader searches for it; empty (the default) means
    // its usual name. Takes effect at the next open: it closes the device when it is open. The web
    // links SDL_mixer in and does not use the name.
    void setMixerLibrary(const std::string& fileName);

    // How many times a sound file has been opened to be loaded, effects and music, whether it
    // loaded or not, since start: shows that a refused file is left alone.
    std::size_t loadAttempts() const { return loadAttempts_; }

    // Stops everything, frees every loaded effect and track and closes the device; the next call
    // opens it again. The record is kept.
    void shutdown();

    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

private:
    AudioEngine() = default;
    ~AudioEngine();

    enum class Device { Untried, Open, Failed };
    // What each mixer channel was last asked to play; an id is live while its channel still
    // plays (or holds paused) that chunk.
    struct Channel {
        unsigned id = 0;
        Mix_Chunk* chunk = nullptr;
        std::string file;
    };

    bool ensureDevice();
    Mix_Chunk* loadEffect(const std::string& path);
    Mix_Music* loadMusic(const std::string& path);
    void startMusic(const std::string& path, bool loop);
    // Starts the track asked for last, if it can now.
    void startAwaited();
    // When the file is still on its way: runs `then` once it has come (if the device is still
    // open then) and returns true; otherwise returns false and runs nothing.
    bool whenArrived(const std::string& path, std::function<void()> then);
    unsigned nextId();
    // The channel currently playing the effect, or -1 when the effect has ended or is unknown.
    int channelOf(unsigned id) const;
    std::string fileOf(unsigned id) const;
    void note(const char* op, const std::string& file, float volume = 0, bool loop = false,
              unsigned id = 0);

    Device device_ = Device::Untried;
    // The mixer's functions, bound when the device is first opened.
    std::unique_ptr<MixerLibrary> mixer_;
    // The mixer's functions while the device is open, null otherwise.
    const MixerLibrary* mix() const { return device_ == Device::Open ? mixer_.get() : nullptr; }
    std::string mixerFile_;
    std::string deviceName_;
    bool audioSubsystem_ = false;
    std::map<std::string, Mix_Chunk*> effects_;
    std::map<std::string, Mix_Music*> tracks_;
    std::set<std::string> refusedEffects_;
    std::set<std::string> refusedTracks_;
    std::size_t loadAttempts_ = 0;
    std::vector<Channel> channels_;
    unsigned lastId_ = 0;
    float musicVolume_ = 1.0f;
    bool musicPaused_ = false;
    // The track asked for that has not started yet, as asked, and whether paused meanwhile.
    std::string awaitedTrack_;
    bool awaitedLoop_ = false;
    bool awaitedPaused_ = false;
    bool awaitingPermission_ = false;  // a wait for SoundPermission is registered
    std::vector<Entry> record_;
};

}  // namespace eng
