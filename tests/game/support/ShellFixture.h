// The title and loading screens in the director, their buttons pressed as a player presses them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dialogs/Dialog.h"
#include "engine/input/Input.h"
#include "engine/nodes/Sprite.h"
#include "engine/ui/Menu.h"
#include "game/support/GameFixture.h"
#include "scenes/SceneLoading.h"
#include "scenes/SceneMenu.h"

namespace gametest {

// The box a node covers on the screen, in design units (no rotation on these screens).
inline eng::Rect screenBox(const eng::Node* node) {
    const eng::Vec2 low = node->convertToWorldSpace({0.0f, 0.0f});
    const eng::Vec2 high = node->convertToWorldSpace({node->contentSize().width, node->contentSize().height});
    return {low.x, low.y, high.x - low.x, high.y - low.y};
}

// The layer of a scene made by one of the createScene functions, or null.
template <class Layer>
Layer* layerOf(eng::Scene* scene) {
    if (!scene || scene->childCount() != 1) return nullptr;
    return dynamic_cast<Layer*>(static_cast<eng::Node*>(scene->children().front()));
}

class ShellTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        eng::Director::instance().setUrlOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        menu = nullptr;
        eng::Director::instance().setUrlOpener([](const std::string&) { return false; });
        GameTest::TearDown();
    }

    // Builds the title screen from the stored settings and runs it.
    SceneMenu* startMenu() {
        eng::Scene* s = SceneMenu::createScene();
        menu = layerOf<SceneMenu>(s);
        if (menu) eng::Director::instance().runScene(s);
        return menu;
    }

    eng::MenuButton* menuButton(const char* frameName) const {
        return menu && menu->buttonMenu ? dynamic_cast<eng::MenuButton*>(menu->buttonMenu->findByName(frameName)) : nullptr;
    }
    // Touches the middle of a button where it is drawn now.
    void press(const char* frameName) {
        eng::MenuButton* b = menuButton(frameName);
        ASSERT_NE(b, nullptr) << frameName;
        const eng::Rect box = screenBox(b);
        touch({box.midX(), box.midY()});
    }

    // The layer of the scene on screen, when it is of that kind.
    template <class Layer>
    static Layer* running() {
        return layerOf<Layer>(eng::Director::instance().runningScene());
    }

    static eng::Settings& store() { return eng::Settings::instance(); }

    // The panel open on the title screen, read from its title picture: "exit", "rate" or
    // "settings"; "" when none is open.
    std::string panelShown() const {
        if (!menu || !menu->openDialog) return "";
        const Dialog* panel = menu->openDialog;
        if (!panel->title) return "?";
        const std::pair<const char*, const char*> titles[] = {
            {"text-exit", "exit"}, {"text-love", "rate"}, {"text-setting", "settings"}};
        for (const auto& [title, panelName] : titles)
            if (panel->title->showsFrame(frame(title))) return panelName;
        return "?";
    }
    // The phone's back key, released (Escape on the desktop).
    static void backKey() { eng::Director::instance().input().keyReleased(eng::kKeyBack); }

    // The audio requests of one kind, by file, in order.
    static std::vector<std::string> audioOps(const std::string& op) {
        std::vector<std::string> out;
        for (const auto& e : eng::AudioEngine::instance().record())
            if (e.op == op) out.push_back(e.file);
        return out;
    }

    SceneMenu* menu = nullptr;
    // Links handed to the platform's opener, in order.
    std::vector<std::string> opened;
};

}  // namespace gametest
