// The audio engine on SDL's dummy driver: effects, music, the record, damaged files, and no
// device or no SDL_mixer at all.
#include "TempDir.h"
#include "support/TestText.h"

#include "engine/audio/AudioEngine.h"
#include "engine/base/ArrivingFiles.h"
#include "engine/base/SoundPermission.h"
#include "engine/audio/MixerLibrary.h"

#include <SDL.h>
#include <dlfcn.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using eng::AudioEngine;

// A quarter second of a 440 Hz tone as 16-bit mono PCM WAV.
void writeTone(const std::string& path) {
    // The integer division gives 22050 / 4 = 5512 samples, just under a quarter second.
    constexpr std::uint32_t rate = 22050, samples = rate / 4;
    std::vector<std::int16_t> pcm(samples);
    for (std::uint32_t i = 0; i < samples; ++i)
        pcm[i] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate));
    // Both helpers write a value's bytes as they lie in memory, which is the order WAV expects
    // when the host is little-endian.
    auto u32 = [](std::ofstream& o, std::uint32_t v) { o.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](std::ofstream& o, std::uint16_t v) { o.write(reinterpret_cast<const char*>(&v), 2); };
    std::ofstream o(path, std::ios::binary);
    const std::uint32_t bytes = samples * 2;
    o.write("RIFF", 4);
    // The RIFF size counts what follows this field: 36 header bytes plus the samples, here 36 +
    // 11024 = 11060.
    u32(o, 36 + bytes);
    o.write("WAVEfmt ", 8);
    // The length of the format block, made up of the six fields that follow.
    u32(o, 16);
    u16(o, 1);  // PCM
    u16(o, 1);  // mono
    u32(o, rate);
    // Bytes per second, 22050 * 2 = 44100, followed by the bytes per frame and the bits per
    // sample. All three must agree with 16-bit mono.
    u32(o, rate * 2);
    u16(o, 2);
    u16(o, 16);
    o.write("data", 4);
    u32(o, bytes);
    o.write(reinterpret_cast<const char*>(pcm.data()), bytes);
}

// Bytes no decoder takes, as a damaged download leaves them (libmpg123 complains, then gives up).
void writeGarbage(const std::string& path) {
    std::ofstream o(path, std::ios::binary | std::ios::trunc);
    // A fixed seed gives the same bytes in every run, so a decoder's verdict on them does not
    // vary.
    std::uint32_t x = 12345;
    for (int i = 0; i < 8192; ++i) {
        x = x * 1103515245u + 12345u;
        // Takes the top byte because the low bits of such a generator repeat after short periods.
        o.put(static_cast<char>(x >> 24));
    }
}

// The lines of the text that are warnings and hold the word.
int warningsWith(const std::string& text, const std::string& word) {
    int count = 0;
    // The comparison adds 0 or 1 per line, so a line holding the word twice counts once. An empty
    // word is found in every line and so counts all warnings.
    for (const std::string& line : qtest::linesWith(text, "warning:")) count += line.find(word) != std::string::npos;
    return count;
}

// The mixer channel playing something at this volume, or -1.
int channelAtVolume(int volume) {
    // An argument of -1 asks for the number of channels without changing it.
    const int channels = Mix_AllocateChannels(-1);
    for (int ch = 0; ch < channels; ++ch)
        if (Mix_Playing(ch) && Mix_Volume(ch, -1) == volume) return ch;
    return -1;
}

// Runs each test against the one AudioEngine of the process. SetUp puts back the device, volume
// and record, and TearDown shuts the engine down, so sounds, loaded data and remembered refusals
// do not reach the next test. The two tone files are made once for the suite.
class AudioEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // SDL_mixer marks a pause with SDL's tick count, so a pause within SDL's first millisecond
        // does not hold. In the game the window has had SDL running long before any sound; here
        // the engine may be the only SDL user, so keep a clock going past 0 for the suite.
        SDL_InitSubSystem(SDL_INIT_TIMER);
        while (SDL_GetTicks() == 0) SDL_Delay(1);
        // Held by pointer so that the directory is made and destroyed with the suite rather than
        // with the program's static objects.
        dir = new qtest::TempDir;
        tone = *dir / "tone.wav";
        other = *dir / "other.wav";
        writeTone(tone);
        // Both files hold the same tone; only their paths differ, and that is what the engine has
        // to tell them apart by.
        writeTone(other);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
        // Balances the SDL_InitSubSystem call above, as SDL counts the users of each subsystem.
        SDL_QuitSubSystem(SDL_INIT_TIMER);
    }
    void SetUp() override {
        audio.setDeviceName("");
        audio.setMusicVolume(1.0f);
        // Comes last because setMusicVolume is itself recorded, and the tests count entries from
        // an empty record.
        audio.clearRecord();
    }
    void TearDown() override {
        // Stops all sound and closes the mixer while the test's own settings still stand; the
        // device and library are put back afterwards.
        audio.shutdown();
        audio.setDeviceName("");
        audio.setMixerLibrary("");
    }

    // Effects below loop, so that they are still running when looked at, however slow the machine.
    unsigned loopEffect(const std::string& path, float gain = 1.0f) {
        return audio.playEffect(path, true, 1.0f, 0.0f, gain);
    }

    // Static because GoogleTest builds a new fixture object for each test, while these must last
    // for the whole suite.
    static qtest::TempDir* dir;
    static std::string tone, other;
    AudioEngine& audio = AudioEngine::instance();
};

qtest::TempDir* AudioEngineTest::dir = nullptr;
std::string AudioEngineTest::tone;
std::string AudioEngineTest::other;

TEST_F(AudioEngineTest, EffectsPlayWithDistinctNonZeroIds) {
    ASSERT_TRUE(audio.hasDevice());
    const unsigned a = loopEffect(tone);
    const unsigned b = loopEffect(other);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(audio.isEffectPlaying(a));
    EXPECT_TRUE(audio.isEffectPlaying(b));
    // Asks SDL_mixer directly, so the ids are shown to stand for two real channels and not just
    // for entries in the engine.
    EXPECT_EQ(Mix_Playing(-1), 2);
}

TEST_F(AudioEngineTest, AnEffectPausesResumesAndStopsByItsId) {
    const unsigned a = loopEffect(tone);
    const unsigned b = loopEffect(other);
    audio.pauseEffect(a);
    EXPECT_TRUE(audio.isEffectPaused(a));
    EXPECT_FALSE(audio.isEffectPlaying(a));
    EXPECT_TRUE(audio.isEffectPlaying(b));
    // A paused channel still counts as playing for SDL_mixer.
    EXPECT_EQ(Mix_Playing(-1), 2);
    EXPECT_EQ(Mix_Paused(-1), 1);
    audio.resumeEffect(a);
    EXPECT_TRUE(audio.isEffectPlaying(a));
    audio.stopEffect(a);
    EXPECT_FALSE(audio.isEffectPlaying(a));
    EXPECT_FALSE(audio.isEffectPaused(a));
    EXPECT_TRUE(audio.isEffectPlaying(b));
    // Ids that ended or never existed are harmless.
    for (unsigned id : {a, 0u, 999999u}) {
        audio.pauseEffect(id);
        audio.resumeEffect(id);
        audio.stopEffect(id);
    }
    EXPECT_TRUE(audio.isEffectPlaying(b));
}

TEST_F(AudioEngineTest, StopAllEffectsStopsPausedOnesTooAndLeavesTheMusic) {
    const unsigned a = loopEffect(tone);
    const unsigned b = loopEffect(other);
    audio.pauseEffect(b);
    audio.playMusic(tone, true);
    audio.stopAllEffects();
    EXPECT_FALSE(audio.isEffectPlaying(a));
    EXPECT_FALSE(audio.isEffectPaused(b));
    // SDL_mixer counts paused channels as playing, so 0 shows that b was really stopped and not
    // left paused. Music has no channel and is checked separately.
    EXPECT_EQ(Mix_Playing(-1), 0);
    EXPECT_TRUE(audio.isMusicPlaying());
}

TEST_F(AudioEngineTest, IdsAreNeverReusedAndMoreEffectsThanChannelsStillPlay) {
    std::set<unsigned> ids;
    for (int i = 0; i < 50; ++i) {
        const unsigned id = loopEffect(tone);
        audio.stopEffect(id);
        ids.insert(id);
    }
    std::vector<unsigned> running;
    // SDL_mixer opens with 8 channels by default, so 70 looping effects at once need the engine to
    // allocate more rather than drop or cut off sounds.
    for (int i = 0; i < 70; ++i) running.push_back(loopEffect(i % 2 ? tone : other));
    ids.insert(running.begin(), running.end());
    // 50 stopped effects and 70 running ones give 120 different ids. The set drops duplicates, so
    // a single reuse would make it smaller.
    EXPECT_EQ(ids.size(), 120u);
    EXPECT_EQ(ids.count(0u), 0u);
    for (unsigned id : running) EXPECT_TRUE(audio.isEffectPlaying(id)) << id;
}

TEST_F(AudioEngineTest, GainSetsTheChannelVolumeClampedToRange) {
    struct Case {
        float gain;
        int volume;
    };
    // SDL_mixer volumes run from 0 to 128, so a gain of 0.8 gives 102.4, cut to 102. Gains outside
    // 0 to 1 are clamped first, 3.0 to 128 and -1.0 to 0, and NaN counts as silence.
    const std::vector<Case> cases = {{1.0f, 128}, {0.5f, 64}, {0.8f, 102}, {0.0f, 0},
                                     {3.0f, 128}, {-1.0f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        // The pan is off centre on purpose: it must not change the channel volume that is looked
        // up next.
        const unsigned id = audio.playEffect(tone, true, 1.0f, 0.5f, c.gain);
        ASSERT_NE(id, 0u);
        EXPECT_GE(channelAtVolume(c.volume), 0);
        // Without this the next case could find the channel of the last one; gains 1.0 and 3.0
        // both end at volume 128.
        audio.stopAllEffects();
    }
}

// Sums of the left and right samples of the mixed output, as the device takes it.
struct Levels {
    // These are atomic because SDL's audio thread writes them while the test reads them.
    std::atomic<int> buffers{0};
    // Starts beyond any buffer number a run reaches, so buffers are counted but not summed until
    // the test sets the real starting point.
    std::atomic<int> countFrom{1 << 30};
    std::atomic<long long> left{0}, right{0};
};

// Called by SDL_mixer on the audio thread for each mixed buffer. It numbers the buffer first and
// sums it only from countFrom on.
void measure(void* user, Uint8* stream, int length) {
    auto* levels = static_cast<Levels*>(user);
    if (++levels->buffers < levels->countFrom) return;
    const auto* samples = reinterpret_cast<const Sint16*>(stream);
    long long l = 0, r = 0;
    // The length is in bytes and the samples are 16-bit, left and right in turn. A length of 8
    // gives 4 samples, read as the pairs 0, 1 and 2, 3; the bound keeps an incomplete pair from
    // being read.
    for (int i = 0; i + 1 < length / 2; i += 2) {
        // Absolute values, since the positive and negative halves of the tone would otherwise
        // cancel out.
        l += std::abs(samples[i]);
        r += std::abs(samples[i + 1]);
    }
    levels->left += l;
    levels->right += r;
}

TEST_F(AudioEngineTest, PanPutsTheEffectOnTheLeftTheRightOrBoth) {
    ASSERT_TRUE(audio.hasDevice());
    int rate = 0, channels = 0;
    Uint16 format = 0;
    // measure reads the stream as interleaved 16-bit stereo in native byte order, so any other
    // output format has to end the test here.
    ASSERT_TRUE(Mix_QuerySpec(&rate, &format, &channels));
    ASSERT_EQ(channels, 2);
    ASSERT_EQ(format, AUDIO_S16SYS);
    struct Case {
        float pan;
        bool left, right;
    };
    for (const Case c : {Case{-1.0f, true, false}, Case{1.0f, false, true}, Case{0.0f, true, true}}) {
        SCOPED_TRACE(c.pan);
        Levels levels;
        // Installed before the effect starts, so that the buffer count is already running when the
        // starting point is chosen.
        Mix_SetPostMix(&measure, &levels);
        ASSERT_NE(audio.playEffect(tone, true, 1.0f, c.pan, 1.0f), 0u);
        // Buffers mixed from now on all hold the effect; the one under way is skipped.
        levels.countFrom = levels.buffers + 2;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // With 10 buffers seen, countFrom is 12: buffer 11 may have been under way, 12 is the
        // first summed, and the wait ends at 15. The time limit turns a device that mixes nothing
        // into a failed assertion instead of a hang.
        while (levels.buffers < levels.countFrom + 3 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The callback holds a pointer to levels, so it is removed before the sums are checked and
        // before levels goes out of scope.
        Mix_SetPostMix(nullptr, nullptr);
        audio.stopAllEffects();
        ASSERT_GE(levels.buffers, levels.countFrom + 3) << "the device mixed nothing";
        EXPECT_EQ(levels.left > 0, c.left);
        EXPECT_EQ(levels.right > 0, c.right);
        if (c.left && c.right) {
            // The tone is mono, so a centred effect must reach both sides with identical samples
            // and not merely similar loudness.
            EXPECT_EQ(levels.left, levels.right);
        }
    }
}

TEST_F(AudioEngineTest, AnUnreadableEffectGivesIdZeroAndIsStillRecorded) {
    // Keeps the expected complaint about the missing file out of the test output.
    testing::internal::CaptureStderr();
    EXPECT_EQ(audio.playEffect(*dir / "missing.mp3", false, 1.0f, 0.0f, 1.0f), 0u);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(audio.record().size(), 1u);
    EXPECT_EQ(audio.record()[0].op, "playEffect");
    EXPECT_EQ(audio.record()[0].id, 0u);
}

TEST_F(AudioEngineTest, UnloadingAnEffectStopsItsSoundsOnly) {
    audio.preloadEffect(tone);
    const unsigned a = loopEffect(tone);
    const unsigned b = loopEffect(other);
    // Drops the data of tone, so the sound playing from it has to end too, while other has the
    // same content under a different path and plays on.
    audio.unloadEffect(tone);
    EXPECT_FALSE(audio.isEffectPlaying(a));
    EXPECT_TRUE(audio.isEffectPlaying(b));
    // It loads again when played again.
    EXPECT_TRUE(audio.isEffectPlaying(loopEffect(tone)));
}

TEST_F(AudioEngineTest, MusicPlaysPausesResumesAndStopsWithoutLosingItsData) {
    EXPECT_FALSE(audio.isMusicPlaying());
    audio.preloadMusic(tone);
    audio.playMusic(tone, true);
    EXPECT_TRUE(audio.isMusicPlaying());
    EXPECT_FALSE(audio.isMusicPaused());
    audio.pauseMusic();
    EXPECT_FALSE(audio.isMusicPlaying());
    EXPECT_TRUE(audio.isMusicPaused());
    // SDL_mixer reports paused music as playing, so the engine must look at the pause state too
    // for isMusicPlaying to be false here.
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    audio.resumeMusic();
    EXPECT_TRUE(audio.isMusicPlaying());
    audio.stopMusic();
    EXPECT_FALSE(audio.isMusicPlaying());
    EXPECT_FALSE(audio.isMusicPaused());
    // Resuming stopped music does nothing; playing it again works from the kept data.
    audio.resumeMusic();
    EXPECT_FALSE(audio.isMusicPlaying());
    audio.playMusic(tone, true);
    EXPECT_TRUE(audio.isMusicPlaying());
    // Another track replaces it.
    audio.playMusic(other, true);
    EXPECT_TRUE(audio.isMusicPlaying());
    // Pausing with nothing playing does nothing.
    audio.stopMusic();
    audio.pauseMusic();
    EXPECT_FALSE(audio.isMusicPaused());
}

TEST_F(AudioEngineTest, MusicVolumeIsClampedAndHoldsForLaterTracks) {
    struct Case {
        float set;
        float kept;
        int mixer;
    };
    // The value is clamped to 0 to 1 when it is set, and the clamped value is both returned and
    // scaled to the mixer's 128 steps: 0.5 gives 64, and 7.0 is kept as 1.0 and gives 128. NaN
    // becomes 0.
    const std::vector<Case> cases = {{0.5f, 0.5f, 64}, {1.0f, 1.0f, 128}, {0.0f, 0.0f, 0},
                                     {7.0f, 1.0f, 128}, {-2.0f, 0.0f, 0},
                                     {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        audio.setMusicVolume(c.set);
        EXPECT_EQ(audio.musicVolume(), c.kept);
        // The track starts after the volume was set, so the mixer check shows that a new track
        // takes over the kept volume.
        audio.playMusic(tone, true);
        EXPECT_EQ(Mix_VolumeMusic(-1), c.mixer);
    }
}

TEST_F(AudioEngineTest, TheRecordListsEveryRequestInOrder) {
    const unsigned id = audio.playEffect(tone, false, 1.0f, 0.0f, 0.8f);
    audio.pauseEffect(id);
    audio.stopEffect(id);
    audio.stopAllEffects();
    audio.preloadEffect(other);
    audio.unloadEffect(other);
    audio.preloadMusic(tone);
    audio.playMusic(tone, true);
    audio.setMusicVolume(0.25f);
    audio.pauseMusic();
    audio.resumeMusic();
    audio.stopMusic();
    using E = AudioEngine::Entry;
    // The fields are operation, file, volume, loop and id. Pausing or stopping by id records the
    // file that id was playing. The playMusic entry holds 1.0, the volume from SetUp, because 0.25
    // is set only afterwards.
    const std::vector<E> expected = {
        {"playEffect", tone, 0.8f, false, id}, {"pauseEffect", tone, 0, false, id},
        {"stopEffect", tone, 0, false, id},    {"stopAllEffects", "", 0, false, 0},
        {"preloadEffect", other, 0, false, 0}, {"unloadEffect", other, 0, false, 0},
        {"preloadMusic", tone, 0, false, 0},   {"playMusic", tone, 1.0f, true, 0},
        {"setMusicVolume", "", 0.25f, false, 0}, {"pauseMusic", "", 0, false, 0},
        {"resumeMusic", "", 0, false, 0},      {"stopMusic", "", 0, false, 0},
    };
    // An assertion and not an expectation, since the loop below indexes the record by the expected
    // size.
    ASSERT_EQ(audio.record().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const E& got = audio.record()[i];
        EXPECT_EQ(got.op, expected[i].op);
        EXPECT_EQ(got.file, expected[i].file);
        // Exact comparison of floats works here because the record keeps the requested values
        // without computing on them.
        EXPECT_EQ(got.volume, expected[i].volume);
        EXPECT_EQ(got.loop, expected[i].loop);
        EXPECT_EQ(got.id, expected[i].id);
    }
    audio.clearRecord();
    EXPECT_TRUE(audio.record().empty());
}

TEST_F(AudioEngineTest, WithoutADeviceEveryCallWorksRecordsAndPlaysNothing) {
    testing::internal::CaptureStderr();
    // No device has this name, so opening fails and the engine goes on without sound.
    audio.setDeviceName("no such sound card");
    EXPECT_FALSE(audio.hasDevice());
    const unsigned a = audio.playEffect(tone, true, 1.0f, 0.0f, 1.0f);
    // Without a device even a missing file gets an id of its own, whereas with one open an
    // unreadable file gives 0. Callers can therefore go on using their ids on a machine without
    // sound.
    const unsigned b = audio.playEffect(*dir / "missing.mp3", false, 1.0f, 0.0f, 1.0f);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_FALSE(audio.isEffectPlaying(a));
    audio.pauseEffect(a);
    audio.resumeEffect(a);
    audio.stopEffect(a);
    audio.stopAllEffects();
    audio.preloadEffect(tone);
    audio.unloadEffect(tone);
    audio.preloadMusic(tone);
    audio.playMusic(tone, true);
    audio.setMusicVolume(0.5f);
    EXPECT_EQ(audio.musicVolume(), 0.5f);
    EXPECT_FALSE(audio.isMusicPlaying());
    audio.pauseMusic();
    EXPECT_FALSE(audio.isMusicPaused());
    audio.resumeMusic();
    audio.stopMusic();
    // The 14 entries are two plays, three calls by id, stopAllEffects, two effect loading calls,
    // two music starting calls, the volume and the last three music calls. Queries and
    // setDeviceName leave no entry.
    EXPECT_EQ(audio.record().size(), 14u);
    EXPECT_EQ(audio.record()[0].id, a);
    EXPECT_EQ(audio.record().back().op, "stopMusic");

    // With the default device again, sound comes back.
    audio.setDeviceName("");
    EXPECT_TRUE(audio.isEffectPlaying(loopEffect(tone)));
}

// A sound device that ALSA cannot open (as on a machine without a sound card) is one line of the
// engine's own: none of alsa-lib's, which writes one for every step that failed. An empty ALSA
// configuration has no default device, whatever cards the machine has.
TEST_F(AudioEngineTest, ASoundCardThatCannotBeOpenedIsOneLineWithoutAlsasOwn) {
    bool sdlHasAlsa = false;
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) sdlHasAlsa = sdlHasAlsa || std::string(SDL_GetAudioDriver(i)) == "alsa";
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!sdlHasAlsa || !alsa) GTEST_SKIP() << "no ALSA here";
    dlclose(alsa);
    const std::string noDevices = *dir / "asound.conf";
    std::ofstream(noDevices) << "# no devices\n";
    struct DummyAgain {
        ~DummyAgain() {
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            unsetenv("ALSA_CONFIG_PATH");
        }
    } dummyAgain;
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    setenv("ALSA_CONFIG_PATH", noDevices.c_str(), 1);
    audio.shutdown();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(audio.hasDevice());
    loopEffect(tone);
    const std::string err = testing::internal::GetCapturedStderr();
    audio.shutdown();

    EXPECT_EQ(qtest::linesWith(err, "ALSA lib").size(), 0u) << err;
    EXPECT_EQ(qtest::lines(err).size(), 1u) << err;
    EXPECT_EQ(warningsWith(err, "cannot open the sound device"), 1) << err;
}

TEST_F(AudioEngineTest, ShutdownStopsEverythingAndTheNextCallOpensAgain) {
    const unsigned id = loopEffect(tone);
    audio.playMusic(tone, true);
    audio.shutdown();
    EXPECT_FALSE(audio.isEffectPlaying(id));
    EXPECT_FALSE(audio.isMusicPlaying());
    const unsigned next = loopEffect(tone);
    // Numbering carries on across a shutdown, so an id kept from before cannot come to mean a
    // newer sound.
    EXPECT_NE(next, id);
    EXPECT_TRUE(audio.isEffectPlaying(next));
}

TEST_F(AudioEngineTest, TheEngineAndThisProgramShareOneMixer) {
    // This program links SDL_mixer; the engine opens it by name and must get the same copy, or
    // the Mix_ calls of these tests would look at a mixer the engine never plays on.
    std::string why;
    eng::MixerLibrary table;
    // Fills the table with function addresses looked up by name in the library file, the same way
    // the engine gets its own.
    ASSERT_TRUE(eng::bindMixerLibrary(eng::kMixerLibraryFile, table, why)) << why;
    const eng::MixerLibrary* mix = &table;
    // Equal addresses mean that the library was not loaded a second time; a separate copy would
    // have functions, channels and music state of its own.
    EXPECT_EQ(mix->playing, &Mix_Playing);
    EXPECT_EQ(mix->openAudioDevice, &Mix_OpenAudioDevice);
    EXPECT_EQ(mix->loadWavRw, &Mix_LoadWAV_RW);
}

TEST_F(AudioEngineTest, ADamagedSoundIsRefusedOnceAndLaterPlaysAreQuiet) {
    struct Case {
        const char* file;
        bool music;
        bool preload;
    };
    // Each case has its own file name because a refusal is remembered by path, and a shared one
    // would already be refused in the second case.
    const std::vector<Case> cases = {{"damaged-effect.mp3", false, false},
                                     {"damaged-preloaded-effect.mp3", false, true},
                                     {"damaged-music.mp3", true, false},
                                     {"damaged-preloaded-music.mp3", true, true}};
    ASSERT_TRUE(audio.hasDevice());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = *dir / c.file;
        writeGarbage(file);
        auto use = [&] {
            if (c.music) {
                if (c.preload) audio.preloadMusic(file);
                audio.playMusic(file, true);
                // playMusic returns nothing, so a refused track shows only in the music not
                // playing; a refused effect shows in id 0.
                EXPECT_FALSE(audio.isMusicPlaying());
            } else {
                if (c.preload) audio.preloadEffect(file);
                EXPECT_EQ(audio.playEffect(file, true, 1.0f, 0.0f, 1.0f), 0u);
            }
        };
        audio.clearRecord();
        // The counter is not reset between cases, so each one measures the difference from here.
        const std::size_t loadsBefore = audio.loadAttempts();
        testing::internal::CaptureStderr();
        use();
        const std::string first = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        // Repeats the same requests under a separate capture, so that any further warning shows up
        // apart from the first.
        for (int i = 0; i < 4; ++i) use();
        const std::string later = testing::internal::GetCapturedStderr();

        EXPECT_EQ(warningsWith(first, file), 1) << first;
        EXPECT_EQ(later, "");
        // One attempt covers all five rounds. In the preload cases the refused preload also
        // answers the play right after it, which neither reads the file nor warns again.
        EXPECT_EQ(audio.loadAttempts() - loadsBefore, 1u);
        // Every request is still recorded.
        EXPECT_EQ(audio.record().size(), c.preload ? 10u : 5u);
    }
    // The others still play.
    EXPECT_TRUE(audio.isEffectPlaying(loopEffect(tone)));
    audio.playMusic(other, true);
    EXPECT_TRUE(audio.isMusicPlaying());
}

TEST_F(AudioEngineTest, UnloadingARefusedEffectReadsItAgainAtTheNextPlay) {
    const std::string mended = *dir / "mended.wav";
    const std::string broken = *dir / "still-broken.mp3";
    writeGarbage(mended);
    writeGarbage(broken);
    testing::internal::CaptureStderr();
    EXPECT_EQ(loopEffect(mended), 0u);
    EXPECT_EQ(loopEffect(broken), 0u);
    // Mended on disk, but still refused until it is unloaded.
    writeTone(mended);
    // The path is still marked as refused, so the mended file is not read; the engine does not
    // watch for changes on disk.
    EXPECT_EQ(loopEffect(mended), 0u);
    // Taken after the first refusals, so that only loads made after the unloading are counted.
    const std::size_t loads = audio.loadAttempts();
    audio.unloadEffect(mended);
    audio.unloadEffect(broken);
    const unsigned id = loopEffect(mended);
    EXPECT_EQ(loopEffect(broken), 0u);
    EXPECT_EQ(loopEffect(broken), 0u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(audio.isEffectPlaying(id));
    // One load for the mended file and one for the broken one. The second play of the broken file
    // is answered from its new refusal.
    EXPECT_EQ(audio.loadAttempts() - loads, 2u);
    // Only the first refusal of this file warned; the play after mending was refused silently, and
    // the one after unloading succeeded.
    EXPECT_EQ(warningsWith(err, mended), 1) << err;
    // Refused anew after the unload: a warning for each refusal.
    EXPECT_EQ(warningsWith(err, broken), 2) << err;
}

TEST_F(AudioEngineTest, ShutdownForgetsRefusedEffectsAndMusic) {
    const std::string effect = *dir / "effect-mended.wav";
    const std::string track = *dir / "track-mended.wav";
    writeGarbage(effect);
    writeGarbage(track);
    testing::internal::CaptureStderr();
    EXPECT_EQ(loopEffect(effect), 0u);
    // The music refusal is seen through its warning below, as the call gives no result.
    audio.playMusic(track, true);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(warningsWith(err, effect), 1) << err;
    EXPECT_EQ(warningsWith(err, track), 1) << err;
    writeTone(effect);
    writeTone(track);
    // Both files are good by now but still refused, which shows that the later success comes from
    // the shutdown and not from the mending alone.
    EXPECT_EQ(loopEffect(effect), 0u);
    audio.playMusic(track, true);
    EXPECT_FALSE(audio.isMusicPlaying());

    audio.shutdown();
    EXPECT_TRUE(audio.isEffectPlaying(loopEffect(effect)));
    audio.playMusic(track, true);
    EXPECT_TRUE(audio.isMusicPlaying());
}

TEST_F(AudioEngineTest, WithoutSdlMixerAudioIsOffWithOneWarningAndEveryCallStillWorks) {
    struct Case {
        const char* library;
        const char* named;  // what the warning must name
    };
    // One that is not there, and one that is there but is not SDL_mixer.
    const std::vector<Case> cases = {{"libquillory-no-such-mixer.so.0", "libquillory-no-such-mixer.so.0"},
                                     {"libSDL2-2.0.so.0", "Mix_"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        audio.clearRecord();
        // Taken before the library is switched, to show further down that no sound file is loaded
        // while there is no mixer.
        const std::size_t loads = audio.loadAttempts();
        testing::internal::CaptureStderr();
        audio.setMixerLibrary(c.library);
        EXPECT_FALSE(audio.hasDevice());
        const unsigned a = loopEffect(tone);
        const unsigned b = loopEffect(tone);
        audio.preloadMusic(tone);
        audio.playMusic(tone, true);
        // The next open tries again and finds the same.
        audio.shutdown();
        EXPECT_FALSE(audio.hasDevice());
        audio.stopAllEffects();
        const std::string err = testing::internal::GetCapturedStderr();

        // The capture spans both attempts to open, so one warning in all means that the second
        // stayed quiet. The next two checks look for what that same warning has to name.
        EXPECT_EQ(warningsWith(err, ""), 1) << err;
        EXPECT_EQ(warningsWith(err, "SDL_mixer"), 1) << err;
        EXPECT_EQ(warningsWith(err, c.named), 1) << err;
        // As without a device, the effects still get distinct ids that are not 0, though nothing
        // plays.
        EXPECT_NE(a, 0u);
        EXPECT_NE(b, 0u);
        EXPECT_NE(a, b);
        EXPECT_FALSE(audio.isEffectPlaying(a));
        EXPECT_FALSE(audio.isMusicPlaying());
        EXPECT_EQ(audio.loadAttempts(), loads);
        // Two effects, the music preload, the music start and stopAllEffects. The shutdown and the
        // choice of library are not recorded.
        EXPECT_EQ(audio.record().size(), 5u);
    }
    // With SDL_mixer again, sound comes back.
    audio.setMixerLibrary("");
    EXPECT_TRUE(audio.isEffectPlaying(loopEffect(tone)));
}

}  // namespace

namespace {

// A sound still on its way (fetched after start, on the web) is neither played nor refused: the
// preload loads it and the music starts once it has come.
class ArrivingSoundTest : public AudioEngineTest {
protected:
    void TearDown() override {
        eng::ArrivingFiles::reset();
        AudioEngineTest::TearDown();
    }
};

TEST_F(ArrivingSoundTest, MusicAskedForBeforeItsFileHasComeStartsOnceItHas) {
    const std::size_t before = audio.loadAttempts();
    eng::ArrivingFiles::expect({tone});
    audio.preloadMusic(tone);
    audio.playMusic(tone, true);
    EXPECT_FALSE(audio.isMusicPlaying());
    EXPECT_EQ(audio.loadAttempts(), before);
    eng::ArrivingFiles::came(tone);
    EXPECT_TRUE(audio.isMusicPlaying());
    // Loaded once, by the preload or the play, and never refused.
    EXPECT_EQ(audio.loadAttempts(), before + 1);
}

TEST_F(ArrivingSoundTest, MusicPausedStoppedOrReplacedWhileItsFileIsOnItsWayDoesNotPlayLater) {
    eng::ArrivingFiles::expect({tone, other});
    audio.playMusic(tone, true);
    audio.pauseMusic();
    eng::ArrivingFiles::came(tone);
    EXPECT_FALSE(audio.isMusicPlaying());
    EXPECT_TRUE(audio.isMusicPaused());

    audio.playMusic(other, true);
    audio.playMusic(tone, true);  // here now: it plays at once, and the other one never starts
    EXPECT_TRUE(audio.isMusicPlaying());
    audio.stopMusic();
    eng::ArrivingFiles::came(other);
    EXPECT_FALSE(audio.isMusicPlaying());
}

TEST_F(ArrivingSoundTest, AnEffectOnItsWayIsSilentThenPlaysOnceItHasCome) {
    const std::size_t before = audio.loadAttempts();
    eng::ArrivingFiles::expect({tone});
    audio.preloadEffect(tone);
    EXPECT_EQ(loopEffect(tone), 0u);
    eng::ArrivingFiles::came(tone);
    EXPECT_EQ(audio.loadAttempts(), before + 1);  // the preload, once it had come
    const unsigned id = loopEffect(tone);
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(audio.isEffectPlaying(id));
    EXPECT_EQ(audio.loadAttempts(), before + 1);
}

}  // namespace

namespace {

// Sound held until the player's first gesture (a browser's rule): no device is opened before it,
// the music asked for meanwhile starts in it.
class HeldSoundTest : public AudioEngineTest {
protected:
    void SetUp() override {
        AudioEngineTest::SetUp();
        audio.shutdown();
        eng::SoundPermission::hold();
    }
    void TearDown() override {
        eng::SoundPermission::give();
        AudioEngineTest::TearDown();
    }
};

TEST_F(HeldSoundTest, NoDeviceOpensBeforeTheGestureAndTheMusicAskedForStartsInIt) {
    audio.preloadMusic(tone);
    audio.playMusic(tone, true);
    EXPECT_NE(loopEffect(tone), 0u);  // no device yet: a fresh id, nothing heard
    EXPECT_EQ(Mix_QuerySpec(nullptr, nullptr, nullptr), 0);
    EXPECT_FALSE(audio.isMusicPlaying());
    eng::SoundPermission::give();
    EXPECT_NE(Mix_QuerySpec(nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(audio.isMusicPlaying());
}

TEST_F(HeldSoundTest, MusicPausedBeforeTheGestureStartsPausedAndResumes) {
    audio.playMusic(tone, true);
    audio.pauseMusic();
    eng::SoundPermission::give();
    EXPECT_TRUE(audio.isMusicPaused());
    audio.resumeMusic();
    EXPECT_TRUE(audio.isMusicPlaying());
}

TEST_F(HeldSoundTest, MusicStoppedBeforeTheGestureNeverStarts) {
    audio.playMusic(tone, true);
    audio.stopMusic();
    eng::SoundPermission::give();
    EXPECT_TRUE(audio.hasDevice());
    EXPECT_FALSE(audio.isMusicPlaying());
    EXPECT_FALSE(audio.isMusicPaused());
}

}  // namespace
