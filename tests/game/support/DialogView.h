// The game dialog as the player meets it: which variant is on screen, its buttons, and presses on
// them through the real touch input.
#pragma once

#include <string>
#include <vector>

#include "app/ResourceManager.h"
#include "core/SceneGame.h"
#include "dialogs/DialogGame.h"
#include "engine/director/Director.h"
#include "engine/nodes/BitmapLabel.h"
#include "engine/nodes/Scene.h"
#include "engine/resources/SpriteFrame.h"
#include "engine/ui/Menu.h"

namespace gametest {

// The variant on the game scene, read from the dialog's title picture: "pause", "win", "failed",
// or "" when no dialog is on screen.
inline std::string dialogShown(const SceneGame* game) {
    if (!game || !game->openDialog || !game->openDialog->title) return "";
    for (const char* variant : {"pause", "win", "failed"}) {
        const std::string name = std::string("text-") + variant;
        if (game->openDialog->title->showsFrame(ResourceManager::getInstance()->getFrame(name, "png"))) return variant;
    }
    return "?";
}

// The dialog's button or switch named after its frame ("bt-back", "bt-sound-o", ...); null when
// the variant has none.
inline eng::MenuItem* dialogButton(Dialog* dialog, const std::string& frameName) {
    if (!dialog || !dialog->menu) return nullptr;
    for (eng::Node* n : dialog->menu->children())
        if (n->name() == frameName) return dynamic_cast<eng::MenuItem*>(n);
    return nullptr;
}

// The names of the items a key focus visits on the topmost menu, in order.
inline std::vector<std::string> focusOrder() {
    std::vector<std::string> names;
    if (eng::Menu* top = eng::Menu::topmostFocusable())
        for (eng::MenuItem* item : top->focusableItems()) names.push_back(item->name());
    return names;
}

// Where a node's centre is on the design screen.
inline eng::Vec2 centreOnScreen(const eng::Node* node) {
    return node->convertToWorldSpace({node->contentSize().width * 0.5f, node->contentSize().height * 0.5f});
}

// A touch begun and ended on a node's centre, as a finger taps it.
inline void tapOn(const eng::Node* node) {
    const eng::Vec2 p = centreOnScreen(node);
    eng::Director::instance().input().touchBegan(7, p);
    eng::Director::instance().input().touchEnded(7, p);
}

// The number a score row of the dialog shows ("lb-score" or "lb-best"); "" without the row.
inline std::string rowNumber(Dialog* dialog, const std::string& rowFrame) {
    eng::Node* row = dialog ? dialog->findByName(rowFrame) : nullptr;
    if (!row || row->childCount() != 1) return "";
    for (eng::Node* n : row->children())
        if (auto* label = dynamic_cast<eng::BitmapLabel*>(n)) return label->text();
    return "";
}

// The layer of the scene on screen, when it is of that kind; null otherwise.
template <class Layer>
Layer* runningLayer() {
    eng::Scene* scene = eng::Director::instance().runningScene();
    if (!scene || scene->childCount() == 0) return nullptr;
    return dynamic_cast<Layer*>(static_cast<eng::Node*>(scene->children().front()));
}

}  // namespace gametest
