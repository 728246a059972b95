// The title screen with its panels: opening them as the player does, their buttons, and taps
// beside them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "dialogs/Dialog.h"
#include "engine/audio/AudioEngine.h"
#include "engine/ui/Menu.h"
#include "game/support/DialogView.h"
#include "game/support/ShellFixture.h"

namespace gametest {

class MenuPanelTest : public ShellTest {
protected:
    // The title screen once everything has moved in (the settings button too), with what it
    // played and called on the way forgotten.
    SceneMenu* readyMenu() {
        if (!startMenu()) return nullptr;
        advance(1.5);
        forget();
        return menu;
    }
    // Forgets the sounds and host calls so far.
    void forget() {
        eng::AudioEngine::instance().clearRecord();
        hostCalls();
    }

    // The open panel's button or switch named after its frame; null without one.
    eng::MenuItem* panelButton(const std::string& frameName) const {
        return menu ? dialogButton(menu->openDialog, frameName) : nullptr;
    }
    void pressOnPanel(const std::string& frameName) {
        eng::MenuItem* item = panelButton(frameName);
        ASSERT_NE(item, nullptr) << frameName;
        tapOn(item);
    }

    // Below the panel and clear of every title-screen button.
    static constexpr eng::Vec2 kBesideThePanel{384.0f, 100.0f};
    static void tapBeside() { touch(kBesideThePanel); }

    // Opens the exit panel with the back key and lets it slide in.
    void openExitPanel() {
        backKey();
        advance(0.5);
    }
};

}  // namespace gametest
