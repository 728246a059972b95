// A panel on its own in the director, and where its parts stand on it.
#pragma once

#include <gtest/gtest.h>

#include "dialogs/Dialog.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "game/support/DialogView.h"
#include "game/support/GameFixture.h"

namespace gametest {

// A bare running scene for panels, with no drawing: their pictures, buttons and actions only.
class PanelTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        eng::Director::instance().setView(nullptr);
        scene = eng::Scene::create();
        ASSERT_NE(scene, nullptr);
        eng::Director::instance().runScene(scene);
    }

    // Puts the panel on the scene as an owner does and lets it slide in; null stays null.
    template <class Panel>
    Panel* show(Panel* panel) {
        if (!panel) return nullptr;
        scene->addChild(panel, 3);
        advance(0.5);
        return panel;
    }

    // Where a node's centre stands on a panel, in the panel's own space (origin at its lower
    // left corner), wherever the panel is on the screen.
    static eng::Vec2 centreOnPanel(const Dialog* panel, const eng::Node* node) {
        return panel->convertToNodeSpace(centreOnScreen(node));
    }

    eng::Scene* scene = nullptr;
};

}  // namespace gametest
