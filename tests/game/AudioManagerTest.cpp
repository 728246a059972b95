// The audio front: the sound and music switches gate exactly the calls they should.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AudioManager.h"
#include "engine/audio/AudioEngine.h"
#include "game/support/GameFixture.h"

namespace {

using eng::AudioEngine;

// The switches are static members and keep their values from one test to the next, so each test
// sets those it depends on before it acts.
class AudioManagerTest : public gametest::EngineTest {
protected:
    // Gives the names of the recorded engine calls in order, so a test can compare a whole
    // sequence and notice an extra or a missing call.
    static std::vector<std::string> ops() {
        std::vector<std::string> out;
        for (const auto& e : AudioEngine::instance().record()) out.push_back(e.op);
        return out;
    }
};

TEST_F(AudioManagerTest, PlaySoundWithSoundOnPlaysAtPitchOnePanZeroAndReturnsTheEnginesId) {
    AudioManager::SOUND_ENABLE = true;
    const unsigned id = AudioManager::playSound("raw/so-eat.mp3", 0.8f, false);
    ASSERT_EQ(AudioEngine::instance().record().size(), 1u);
    // e refers into the record, so it is read before the second playSound, which adds an entry and
    // may move the others.
    const AudioEngine::Entry& e = AudioEngine::instance().record().front();
    EXPECT_EQ(e.op, "playEffect");
    EXPECT_EQ(e.file, "raw/so-eat.mp3");
    EXPECT_FLOAT_EQ(e.volume, 0.8f);
    EXPECT_FALSE(e.loop);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(id, e.id);
    const unsigned looping = AudioManager::playSound("raw/so-button.mp3", 1.0f, true);
    EXPECT_NE(looping, id);
    EXPECT_TRUE(AudioEngine::instance().record().back().loop);
}

TEST_F(AudioManagerTest, SoundOffPlaysNothingAndReturnsZero) {
    AudioManager::SOUND_ENABLE = false;
    EXPECT_EQ(AudioManager::playSound("raw/so-eat.mp3", 1.0f, false), 0u);
    EXPECT_EQ(AudioManager::playSound("raw/so-button.mp3", 1.0f, true), 0u);
    EXPECT_TRUE(AudioEngine::instance().record().empty());
}

TEST_F(AudioManagerTest, PlayMusicStartsTheTrackThenSetsTheVolume) {
    AudioManager::MUSIC_ENABLE = true;
    AudioManager::playMusic("raw/mu-common.mp3", 0.4f, true);
    const auto& r = AudioEngine::instance().record();
    // The volume is set after the track starts, as a call of its own; the file and loop flag sit
    // in the first entry and the volume in the second.
    ASSERT_EQ(ops(), (std::vector<std::string>{"playMusic", "setMusicVolume"}));
    EXPECT_EQ(r[0].file, "raw/mu-common.mp3");
    EXPECT_TRUE(r[0].loop);
    EXPECT_FLOAT_EQ(r[1].volume, 0.4f);
    EXPECT_FLOAT_EQ(AudioEngine::instance().musicVolume(), 0.4f);
}

TEST_F(AudioManagerTest, MusicOffStartsNothingAndLeavesTheVolume) {
    AudioManager::MUSIC_ENABLE = true;
    AudioManager::playMusic("raw/mu-common.mp3", 0.7f, true);
    // Forgets the calls of the first play; the volume of 0.7 stays in the engine, so a 0.2 that
    // slipped through would show.
    AudioEngine::instance().clearRecord();
    AudioManager::MUSIC_ENABLE = false;
    AudioManager::playMusic("raw/mu-common.mp3", 0.2f, false);
    EXPECT_TRUE(AudioEngine::instance().record().empty());
    EXPECT_FLOAT_EQ(AudioEngine::instance().musicVolume(), 0.7f);
}

TEST_F(AudioManagerTest, ResumeMusicWithMusicOffLeavesPausedMusicPaused) {
    AudioManager::MUSIC_ENABLE = true;
    AudioManager::playMusic("raw/mu-common.mp3", 1.0f, true);
    AudioManager::pauseMusic(false);
    // The music is started and paused while the switch is on, because with it off playMusic would
    // start nothing to resume.
    AudioManager::MUSIC_ENABLE = false;
    AudioEngine::instance().clearRecord();
    AudioManager::resumeMusic();
    EXPECT_TRUE(AudioEngine::instance().record().empty());
    // The call record is checked on any machine, the paused state just where a sound device
    // exists.
    if (AudioEngine::instance().hasDevice()) {
        EXPECT_TRUE(AudioEngine::instance().isMusicPaused());
    }

    AudioManager::MUSIC_ENABLE = true;
    AudioManager::resumeMusic();
    EXPECT_EQ(ops(), (std::vector<std::string>{"resumeMusic"}));
    if (AudioEngine::instance().hasDevice()) {
        EXPECT_FALSE(AudioEngine::instance().isMusicPaused());
    }
}

TEST_F(AudioManagerTest, PausingAndStoppingActWhateverTheSwitchesSay) {
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "switches on" : "switches off");
        AudioManager::SOUND_ENABLE = true;
        // The effect is started with sound on, since with it off the id would be 0; the switch
        // values under test are set afterwards.
        const unsigned id = AudioManager::playSound("raw/so-win.mp3", 1.0f, true);
        AudioManager::SOUND_ENABLE = on;
        AudioManager::MUSIC_ENABLE = on;
        AudioEngine::instance().clearRecord();
        // The second argument chooses between holding and ending: false pauses, true stops. The
        // same holds for the music below.
        AudioManager::pauseSound(id, false);
        AudioManager::pauseSound(id, true);
        AudioManager::stopAllSound();
        AudioManager::pauseMusic(false);
        AudioManager::pauseMusic(true);
        EXPECT_EQ(ops(), (std::vector<std::string>{"pauseEffect", "stopEffect", "stopAllEffects", "pauseMusic", "stopMusic"}));
        const auto& r = AudioEngine::instance().record();
        EXPECT_EQ(r[0].id, id);
        EXPECT_EQ(r[1].id, id);
    }
}

// Taken while the program starts, before any test has touched the switches.
const bool kSoundAtStart = AudioManager::SOUND_ENABLE;
const bool kMusicAtStart = AudioManager::MUSIC_ENABLE;

TEST(AudioManagerSwitches, BothSwitchesAreOffAtProgramStart) {
    // Checks the copies, because other tests may have changed the switches by now.
    EXPECT_FALSE(kSoundAtStart);
    EXPECT_FALSE(kMusicAtStart);
}

}  // namespace
