// Sound effects and music on SDL_mixer, with a record of every request.
#include "engine/audio/AudioEngine.h"

#include "engine/audio/AlsaMessages.h"
#include "engine/audio/MixerLibrary.h"
#include "engine/base/ArrivingFiles.h"
#include "engine/base/Files.h"
#include "engine/base/SoundPermission.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace eng {

namespace {

// Turns play, pause, stop and volume requests into SDL_mixer calls and keeps its own account of
// what is running. Such requests are recorded first, then ensureDevice() opens the library and
// device if needed; device_ gates the mixer calls, since mix() is null unless it is Open. An
// effect goes through the loaded-file cache to a free channel, and channels_ ties its id to that
// channel for later calls. Music is first stored as the awaited track, which starts once sound is
// allowed and its file is there. shutdown() frees everything and returns to the untried state.
constexpr int kFirstChannels = 32;
// Channels double from 32 to 64, 128 and 256 as the mixer grants them; no growth is tried from
// here on.
constexpr int kMaxChannels = 256;
constexpr std::size_t kRecordLimit = 4096;

// NaN reads as the lower bound: a broken volume must never come out loud.
float clampUnit(float v, float lo) {
    // The negated test catches NaN as well, because comparisons with NaN are false.
    if (!(v >= lo)) return lo;
    return v > 1.0f ? 1.0f : v;
}

// Expects a value already clamped to 0..1. MIX_MAX_VOLUME is 128, so 0.5 gives 64.
int mixerVolume(float unit) { return static_cast<int>(std::lround(unit * MIX_MAX_VOLUME)); }

}  // namespace

AudioEngine& AudioEngine::instance() {
    static AudioEngine engine;
    return engine;
}

AudioEngine::~AudioEngine() { shutdown(); }

// False has two meanings: the open failed and is remembered, or sound is not allowed yet and
// device_ stays Untried, so a later call tries again.
bool AudioEngine::ensureDevice() {
    if (device_ == Device::Open) return true;
    if (device_ == Device::Failed) return false;
    if (!SoundPermission::allowed()) {
        // Opened in the gesture that allows sound, where a browser lets its audio start; the
        // music asked for meanwhile starts then.
        if (!awaitingPermission_) {
            // Keeps later requests from registering a second callback while one is waiting.
            awaitingPermission_ = true;
            SoundPermission::whenAllowed([this] {
                awaitingPermission_ = false;
                if (ensureDevice()) startAwaited();
            });
        }
        return false;
    }
    // Set ahead of the attempts so that each early return below leaves the failure remembered.
    // mix() is therefore still null here, and the code goes through mixer_ directly.
    device_ = Device::Failed;
    std::string why;
    if (!mixer_) mixer_ = std::make_unique<MixerLibrary>();
    if (!bindMixerLibrary(mixerFile_.empty() ? kMixerLibraryFile : mixerFile_, *mixer_, why)) {
        warnOnce("audio: no SDL_mixer, playing nothing: " + why);
        return false;
    }
    // A device that cannot be opened is told in the one line below, not in ALSA's own.
    quietAlsaMessages();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        warnOnce(std::string("audio: no sound system, playing nothing: ") + SDL_GetError());
        return false;
    }
    // Tells shutdown() that there is an SDL_InitSubSystem call to balance. The failure path below
    // balances it itself and clears the flag, so it is not done twice.
    audioSubsystem_ = true;
    // MP3 is what the game ships; the other decoders are optional.
    if ((mixer_->init(MIX_INIT_MP3 | MIX_INIT_OGG) & MIX_INIT_MP3) == 0)
        warnOnce(std::string("audio: no MP3 decoder: ") + SDL_GetError());
    // A null name makes SDL choose the default device.
    const char* name = deviceName_.empty() ? nullptr : deviceName_.c_str();
    if (mixer_->openAudioDevice(44100, MIX_DEFAULT_FORMAT, 2, 1024, name,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE) != 0) {
        warnOnce(std::string("audio: cannot open the sound device, playing nothing: ") + SDL_GetError());
        mixer_->quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audioSubsystem_ = false;
        return false;
    }
    // Sized by what the mixer granted, not by what was asked, because the index in channels_ is
    // the mixer's channel number.
    channels_.assign(static_cast<std::size_t>(mixer_->allocateChannels(kFirstChannels)), Channel{});
    // The volume may have been set before there was a device to apply it to.
    mixer_->volumeMusic(mixerVolume(musicVolume_));
    device_ = Device::Open;
    return true;
}

bool AudioEngine::hasDevice() { return ensureDevice(); }

void AudioEngine::setDeviceName(const std::string& name) {
    // Also clears a remembered failure, so the new name gets its own attempt. Loaded files,
    // refusals and an awaited track are lost with it.
    shutdown();
    deviceName_ = name;
}

void AudioEngine::setMixerLibrary(const std::string& fileName) {
    shutdown();
    mixerFile_ = fileName;
}

void AudioEngine::note(const char* op, const std::string& file, float volume, bool loop, unsigned id) {
    // At 4096 entries the oldest 2048 go before the new one is added, leaving 2049.
    if (record_.size() >= kRecordLimit)
        record_.erase(record_.begin(), record_.begin() + static_cast<std::ptrdiff_t>(kRecordLimit / 2));
    record_.push_back(Entry{op, file, volume, loop, id});
}

// Needs an open device, as mix() is used unchecked. The chunk returned belongs to effects_ and
// lasts until unloadEffect() or shutdown().
Mix_Chunk* AudioEngine::loadEffect(const std::string& path) {
    if (auto it = effects_.find(path); it != effects_.end()) return it->second;
    // A damaged file is not handed to the decoder again: it would fail (and complain) every play.
    if (refusedEffects_.count(path)) return nullptr;
    // Not here yet: silent for now, not refused.
    if (ArrivingFiles::arriving(Files::fullPath(path))) return nullptr;
    ++loadAttempts_;
    Mix_Chunk* chunk = nullptr;
    // Mix_LoadWAV_RW closes the file, loaded or not.
    if (SDL_RWops* file = SDL_RWFromFile(Files::fullPath(path).c_str(), "rb"))
        chunk = mix()->loadWavRw(file, 1);
    if (!chunk) {
        // Not warnOnce: the file is refused from now on, and one read again after an unload that
        // still fails is worth its own line.
        warn("audio: cannot load effect " + path + ", it stays silent: " + SDL_GetError());
        refusedEffects_.insert(path);
        return nullptr;
    }
    effects_[path] = chunk;
    return chunk;
}

// Works like loadEffect() with its own cache and refusals, which are emptied only by shutdown().
Mix_Music* AudioEngine::loadMusic(const std::string& path) {
    if (auto it = tracks_.find(path); it != tracks_.end()) return it->second;
    if (refusedTracks_.count(path)) return nullptr;
    if (ArrivingFiles::arriving(Files::fullPath(path))) return nullptr;
    ++loadAttempts_;
    Mix_Music* music = mix()->loadMus(Files::fullPath(path).c_str());
    if (!music) {
        warn("audio: cannot load music " + path + ", it stays silent: " + SDL_GetError());
        refusedTracks_.insert(path);
        return nullptr;
    }
    tracks_[path] = music;
    return music;
}

// A slot keeps its id after the sound has ended, so a matching id alone proves nothing: the
// channel must still be playing, and playing the same chunk. Paused channels count as playing in
// SDL_mixer.
int AudioEngine::channelOf(unsigned id) const {
    // Unused slots hold id 0, so 0 must not be looked up.
    if (id == 0 || device_ != Device::Open) return -1;
    for (std::size_t ch = 0; ch < channels_.size(); ++ch) {
        const Channel& c = channels_[ch];
        const int n = static_cast<int>(ch);
        if (c.id == id && mix()->playing(n) && mix()->getChunk(n) == c.chunk) return n;
    }
    return -1;
}

std::string AudioEngine::fileOf(unsigned id) const {
    const int ch = channelOf(id);
    return ch < 0 ? std::string() : channels_[static_cast<std::size_t>(ch)].file;
}

unsigned AudioEngine::nextId() {
    // After 2^32 effects the counter wraps; it then skips 0 and every id still running.
    for (;;) {
        if (++lastId_ == 0) continue;
        // Without a device channelOf() gives -1, so the next number is taken at once.
        if (channelOf(lastId_) < 0) return lastId_;
    }
}

unsigned AudioEngine::playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) {
    gain = clampUnit(gain, 0.0f);
    note("playEffect", path, gain, loop);
    if (pitch != 1.0f) warnOnce("audio: pitch is not supported, effects play at pitch 1.0");
    // No note() runs in between, so back() is still this request's entry. An effect asked for
    // while permission is pending is not queued, unlike music.
    if (!ensureDevice()) return record_.back().id = nextId();

    Mix_Chunk* chunk = loadEffect(path);
    if (!chunk) return 0;
    // Group -1 means any channel; the result is -1 when none is free.
    int ch = mix()->groupAvailable(-1);
    if (ch < 0 && static_cast<int>(channels_.size()) < kMaxChannels) {
        channels_.resize(static_cast<std::size_t>(
            mix()->allocateChannels(static_cast<int>(channels_.size()) * 2)));
        ch = mix()->groupAvailable(-1);
    }
    if (ch < 0) {
        warnOnce("audio: all channels busy, an effect was dropped");
        return 0;
    }
    // Level and balance go on before the sound starts, so that its first samples are right.
    pan = clampUnit(pan, -1.0f);
    // The near side stays full while the far side fades: pan 0 gives 255 and 255, pan 0.5 gives
    // 128 and 255, pan -1 gives 255 and 0.
    const auto left = static_cast<Uint8>(std::lround(255.0f * std::min(1.0f, 1.0f - pan)));
    const auto right = static_cast<Uint8>(std::lround(255.0f * std::min(1.0f, 1.0f + pan)));
    mix()->setPanning(ch, left, right);
    mix()->volume(ch, mixerVolume(gain));
    // Mix_PlayChannel is this with no time limit.
    if (mix()->playChannelTimed(ch, chunk, loop ? -1 : 0, -1) < 0) {
        warnOnce(std::string("audio: cannot play effect ") + path + ": " + SDL_GetError());
        return 0;
    }
    const unsigned id = nextId();
    // Replaces the id of the effect that last used this channel. If that effect played the same
    // file, its old id would otherwise seem alive again.
    channels_[static_cast<std::size_t>(ch)] = Channel{id, chunk, path};
    return record_.back().id = id;
}

void AudioEngine::pauseEffect(unsigned id) {
    note("pauseEffect", fileOf(id), 0, false, id);
    if (const int ch = channelOf(id); ch >= 0) mix()->pause(ch);
}

void AudioEngine::resumeEffect(unsigned id) {
    note("resumeEffect", fileOf(id), 0, false, id);
    if (const int ch = channelOf(id); ch >= 0) mix()->resume(ch);
}

void AudioEngine::stopEffect(unsigned id) {
    // Noted before the halt, since fileOf() finds nothing once the channel has stopped.
    note("stopEffect", fileOf(id), 0, false, id);
    if (const int ch = channelOf(id); ch >= 0) mix()->haltChannel(ch);
}

void AudioEngine::stopAllEffects() {
    note("stopAllEffects", "");
    // Channel -1 means all of them. The slots may keep their ids, as channelOf() rejects channels
    // that no longer play.
    if (device_ == Device::Open) mix()->haltChannel(-1);
}

bool AudioEngine::isEffectPlaying(unsigned id) const {
    const int ch = channelOf(id);
    return ch >= 0 && !mix()->paused(ch);
}

bool AudioEngine::isEffectPaused(unsigned id) const {
    const int ch = channelOf(id);
    return ch >= 0 && mix()->paused(ch);
}

void AudioEngine::preloadEffect(const std::string& path) {
    note("preloadEffect", path);
    if (!ensureDevice()) return;
    // A file still on its way is loaded once it has come.
    if (whenArrived(path, [this, path] { loadEffect(path); })) return;
    loadEffect(path);
}

bool AudioEngine::whenArrived(const std::string& path, std::function<void()> then) {
    const std::string fullPath = Files::fullPath(path);
    if (!ArrivingFiles::arriving(fullPath)) return false;
    // The device is checked again on arrival because shutdown() may have run meanwhile, and the
    // loaders need mix().
    ArrivingFiles::whenArrived(fullPath, [this, then = std::move(then)] {
        if (device_ == Device::Open) then();
    });
    return true;
}

void AudioEngine::unloadEffect(const std::string& path) {
    note("unloadEffect", path);
    // Must come before the early return below, because a refused file has no entry in effects_.
    refusedEffects_.erase(path);
    auto it = effects_.find(path);
    if (it == effects_.end()) return;
    // Mix_FreeChunk halts the channels still playing it.
    mix()->freeChunk(it->second);
    // A later chunk may get the same address, so a slot left unchanged could match an ended id.
    for (Channel& c : channels_)
        if (c.chunk == it->second) c = Channel{};
    effects_.erase(it);
}

void AudioEngine::playMusic(const std::string& path, bool loop) {
    note("playMusic", path, musicVolume_, loop);
    // The track waits for what it still lacks: the permission to sound, its file.
    awaitedTrack_ = path;
    awaitedLoop_ = loop;
    awaitedPaused_ = false;
    if (!ensureDevice()) {
        // With no permission pending the device has failed, so nothing would ever start the track.
        if (!awaitingPermission_) awaitedTrack_.clear();
        return;
    }
    mix()->haltMusic();
    musicPaused_ = false;
    const std::string fullPath = Files::fullPath(path);
    if (ArrivingFiles::arriving(fullPath)) {
        // The callback carries no path and starts whatever is awaited by then. If A is asked for
        // and then B, A's arrival finds B still on its way and does nothing; B's own arrival
        // starts it.
        ArrivingFiles::whenArrived(fullPath, [this] {
            if (device_ == Device::Open) startAwaited();
        });
        return;
    }
    startAwaited();
}

void AudioEngine::startAwaited() {
    if (awaitedTrack_.empty() || ArrivingFiles::arriving(Files::fullPath(awaitedTrack_))) return;
    // Copied because startMusic() takes a reference and the member is cleared first, which also
    // makes later callbacks do nothing.
    const std::string path = awaitedTrack_;
    awaitedTrack_.clear();
    startMusic(path, awaitedLoop_);
    // Music can be paused only once it plays, so it is started and then paused at once; if loading
    // failed there is nothing to pause.
    if (awaitedPaused_ && mix()->playingMusic()) {
        mix()->pauseMusic();
        musicPaused_ = true;
    }
    awaitedPaused_ = false;
}

void AudioEngine::startMusic(const std::string& path, bool loop) {
    Mix_Music* music = loadMusic(path);
    if (!music) return;
    // For Mix_PlayMusic, 1 means once and -1 forever.
    if (mix()->playMusic(music, loop ? -1 : 1) != 0)
        warnOnce("audio: cannot play music " + path + ": " + SDL_GetError());
    mix()->volumeMusic(mixerVolume(musicVolume_));
}

void AudioEngine::pauseMusic() {
    note("pauseMusic", "");
    // Remembered even without a device, so that a track still waiting starts paused.
    if (!awaitedTrack_.empty()) awaitedPaused_ = true;
    if (device_ != Device::Open || !mix()->playingMusic()) return;
    mix()->pauseMusic();
    musicPaused_ = true;
}

void AudioEngine::resumeMusic() {
    note("resumeMusic", "");
    awaitedPaused_ = false;
    if (device_ != Device::Open || !musicPaused_) return;
    mix()->resumeMusic();
    musicPaused_ = false;
}

void AudioEngine::stopMusic() {
    note("stopMusic", "");
    // Done before the device check, so that a track waiting for permission is cancelled too.
    awaitedTrack_.clear();
    if (device_ != Device::Open) return;
    mix()->haltMusic();
    musicPaused_ = false;
}

void AudioEngine::setMusicVolume(float volume) {
    musicVolume_ = clampUnit(volume, 0.0f);
    note("setMusicVolume", "", musicVolume_);
    if (device_ == Device::Open) mix()->volumeMusic(mixerVolume(musicVolume_));
}

float AudioEngine::musicVolume() const { return musicVolume_; }

void AudioEngine::preloadMusic(const std::string& path) {
    note("preloadMusic", path);
    if (!ensureDevice()) return;
    if (whenArrived(path, [this, path] { loadMusic(path); })) return;
    loadMusic(path);
}

bool AudioEngine::isMusicPlaying() const {
    // Mix_PlayingMusic stays true for paused music, hence the second test.
    return device_ == Device::Open && mix()->playingMusic() && !mix()->pausedMusic();
}

bool AudioEngine::isMusicPaused() const {
    return device_ == Device::Open && mix()->playingMusic() && mix()->pausedMusic();
}

void AudioEngine::shutdown() {
    // Playback is halted before its data is freed, and the data is freed before the mixer closes.
    // The subsystem is released last.
    if (device_ == Device::Open) {
        mix()->haltChannel(-1);
        mix()->haltMusic();
        for (auto& [path, chunk] : effects_) mix()->freeChunk(chunk);
        for (auto& [path, music] : tracks_) mix()->freeMusic(music);
        mix()->closeAudio();
        mix()->quit();
    }
    effects_.clear();
    tracks_.clear();
    refusedEffects_.clear();
    refusedTracks_.clear();
    channels_.clear();
    musicPaused_ = false;
    awaitedTrack_.clear();
    if (audioSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioSubsystem_ = false;
    // awaitingPermission_ is left alone because its callback is still registered. lastId_ is kept
    // too, so numbering goes on and old ids are not handed out again right after reopening.
    device_ = Device::Untried;
}

}  // namespace eng
