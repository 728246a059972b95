// The settings panel: its two switches started from the stored switches, where they stand, and
// how a tap turns a switch before its action runs.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/AudioManager.h"
#include "dialogs/DialogSetting.h"
#include "engine/ui/Menu.h"
#include "game/support/PanelFixture.h"

namespace {

using gametest::dialogButton;
using gametest::tapOn;

// Checks the settings panel against three sources of state: the stored settings, the static
// switches of AudioManager and the picture each toggle shows. Opening the panel carries the stored
// values into the static switches and the toggles. A tap then turns the toggle and runs the
// owner's action, with no write to the store. The tests look a toggle up once by its "on" frame
// and afterwards follow it through its selected item.
class DialogSettingTest : public gametest::PanelTest {
protected:
    // The "on" frame serves as the lookup key even while the switch shows "off", as the
    // stored-state test relies on. The result is null if the button found is not a toggle, so
    // callers that go on to use it assert first.
    eng::MenuToggle* toggle(DialogSetting* d, const char* onFrame) {
        return dynamic_cast<eng::MenuToggle*>(dialogButton(d, onFrame));
    }
    // The picture a switch shows now: its "on" or its "off" frame.
    static std::string shown(eng::MenuToggle* t) { return t && t->selectedItem() ? t->selectedItem()->name() : ""; }
};

struct StoredCase {
    std::optional<bool> sound, music;  // none: never stored
    const char* soundShown;
    const char* musicShown;
};

TEST_F(DialogSettingTest, EachSwitchOpensShowingTheStoredStateWhateverTheSwitchesHeld) {
    const std::vector<StoredCase> table = {
        {std::nullopt, std::nullopt, "bt-sound-o", "bt-music-o"},
        {false, true, "bt-sound-f", "bt-music-o"},
        {true, false, "bt-sound-o", "bt-music-f"},
        {false, false, "bt-sound-f", "bt-music-f"},
        {true, true, "bt-sound-o", "bt-music-o"},
    };
    int fresh = 0;
    for (const StoredCase& k : table) {
        SCOPED_TRACE(std::string("stored ") + k.soundShown + ", " + k.musicShown);
        // Every row gets its own database, s-1.db to s-5.db, so the first row really has nothing
        // stored and no row inherits values from the one before.
        ASSERT_TRUE(eng::Settings::instance().open((dataFolder() / ("s-" + std::to_string(++fresh) + ".db")).string()));
        if (k.sound) eng::Settings::instance().setBool("sound", *k.sound);
        if (k.music) eng::Settings::instance().setBool("music", *k.music);
        // A switch that was never stored counts as on, which is why the row without values expects
        // both "-o" pictures.
        const bool soundStored = k.sound.value_or(true), musicStored = k.music.value_or(true);
        // Both static switches are first set to the opposite of what is stored. If the panel left
        // them alone, or took its pictures from them, the checks below would fail.
        AudioManager::SOUND_ENABLE = !soundStored;
        AudioManager::MUSIC_ENABLE = !musicStored;
        DialogSetting* d = show(DialogSetting::create());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(AudioManager::SOUND_ENABLE, soundStored);
        EXPECT_EQ(AudioManager::MUSIC_ENABLE, musicStored);
        EXPECT_EQ(shown(toggle(d, "bt-sound-o")), k.soundShown);
        EXPECT_EQ(shown(toggle(d, "bt-music-o")), k.musicShown);
        // The panel leaves the scene before the next row shows its own, so panels do not pile up
        // across the five rows.
        d->removeFromParent(true);
    }
}

TEST_F(DialogSettingTest, SoundStandsLeftAndMusicRightAcrossThePanelsMiddleShrinkingWhenPressed) {
    DialogSetting* d = show(DialogSetting::create());
    ASSERT_NE(d, nullptr);
    const eng::Size size = d->contentSize();
    EXPECT_TRUE(d->title->showsFrame(frame("text-setting")));
    ASSERT_EQ(d->menu->childCount(), 2u);
    struct Place {
        const char* on;
        const char* off;
        float x;
    };
    // Both switches keep 150 from their own side edge, so music's place depends on the panel's
    // width while sound's does not.
    for (const Place& p : {Place{"bt-sound-o", "bt-sound-f", 150}, Place{"bt-music-o", "bt-music-f", size.width - 150}}) {
        SCOPED_TRACE(p.on);
        eng::MenuToggle* t = toggle(d, p.on);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(centreOnPanel(d, t), eng::Vec2(p.x, size.height * 0.5f - 15));
        // Both states: the frame, and the same frame at 0.9 while pressed, never darkened.
        for (std::size_t state = 0; state < 2; ++state) {
            // The state is selected directly, without a tap, so both pictures can be examined
            // without running an action. Index 0 is "on" and index 1 is "off".
            t->setSelectedIndex(state);
            auto* picture = dynamic_cast<eng::MenuButton*>(t->selectedItem());
            ASSERT_NE(picture, nullptr);
            const char* name = state == 0 ? p.on : p.off;
            EXPECT_TRUE(picture->normalImage()->showsFrame(frame(name))) << name;
            EXPECT_TRUE(picture->pressedImage()->showsFrame(frame(name))) << name;
            EXPECT_FLOAT_EQ(picture->pressedImage()->scale(), 0.9f) << name;
            EXPECT_EQ(picture->pressedImage()->color(), eng::Color3B::white()) << name;
        }
    }
}

TEST_F(DialogSettingTest, ATapTurnsTheSwitchFirstThenRunsTheActionSetLastAndStoresNothingItself) {
    DialogSetting* d = show(DialogSetting::create());
    ASSERT_NE(d, nullptr);
    eng::MenuToggle* sound = toggle(d, "bt-sound-o");
    eng::MenuToggle* music = toggle(d, "bt-music-o");
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(music, nullptr);
    std::vector<std::string> runs;
    // This first action must be gone once the next line sets another: "first sound" is missing
    // from the expected runs.
    d->sound([&] { runs.push_back("first sound"); });
    // The action reads the switch while it runs, so the recorded text proves the order: a toggle
    // that turned after its action would report "bt-sound-o" on the first tap.
    d->sound([&] { runs.push_back("sound sees " + shown(sound)); });
    d->music([&] { runs.push_back("music sees " + shown(music)); });
    gametest::StoreLog log(settingsFile());
    // Clearing the log here leaves out whatever was written while the panel opened, so the later
    // check covers the taps alone.
    log.clear();

    tapOn(sound);
    tapOn(music);
    // The second tap on sound turns it back on. That is also the state the disabled panel has to
    // keep at the end.
    tapOn(sound);
    EXPECT_EQ(runs, (std::vector<std::string>{"sound sees bt-sound-f", "music sees bt-music-f", "sound sees bt-sound-o"}));
    EXPECT_EQ(log.writes(), std::vector<std::string>{}) << "what a switch means is the owner's affair";
    EXPECT_EQ(effectsPlayed(), std::vector<std::string>{});

    d->disable();
    runs.clear();
    tapOn(sound);
    EXPECT_EQ(runs, std::vector<std::string>{});
    EXPECT_EQ(shown(sound), "bt-sound-o") << "a switched-off panel's switches do not turn";
}

}  // namespace
