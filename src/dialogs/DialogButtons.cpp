// Picture buttons from sprite frames.
#include "dialogs/DialogButtons.h"

#include <utility>

#include "app/ResourceManager.h"
#include "engine/nodes/Sprite.h"
#include "engine/ui/Menu.h"

namespace {

// How a pressed button darkens its picture.
constexpr eng::Color3B kPressedTint{193, 193, 193};

eng::SpriteFrame* frameOf(const char* name) { return ResourceManager::getInstance()->getFrame(name, "png"); }

// One state of a switch: the frame, and the same frame at 0.9 while pressed.
eng::MenuButton* switchState(const char* frameName) {
    // Two separate sprites, because scaling a shared one would shrink the normal picture too.
    eng::Sprite* normal = eng::Sprite::createWithFrame(frameOf(frameName));
    eng::Sprite* pressed = eng::Sprite::createWithFrame(frameOf(frameName));
    if (!normal || !pressed) return nullptr;
    pressed->setScale(0.9f);
    // No action of its own: the toggle that holds both states runs the caller's action. The normal
    // sprite also serves as the disabled picture.
    eng::MenuButton* state = eng::MenuButton::create(normal, pressed, normal, nullptr);
    if (state) state->setName(frameName);
    return state;
}

}  // namespace

eng::MenuButton* tintedButton(eng::Sprite* normal, eng::Sprite* pressed, const std::string& name,
                              std::function<void()> action) {
    // Tested before the tint below, which uses the pressed sprite directly.
    if (!normal || !pressed) return nullptr;
    pressed->setColor(kPressedTint);
    eng::MenuButton* button = eng::MenuButton::create(normal, pressed, normal, [action = std::move(action)](eng::Ref*) {
        // An empty function is allowed and makes a press do nothing; calling it untested would
        // throw.
        if (action) action();
    });
    if (button) button->setName(name);
    return button;
}

eng::MenuButton* tintedButton(const char* frameName, std::function<void()> action) {
    // The frame is made into two sprites so that the tint reaches only the pressed one.
    return tintedButton(eng::Sprite::createWithFrame(frameOf(frameName)), eng::Sprite::createWithFrame(frameOf(frameName)),
                        frameName, std::move(action));
}

eng::MenuToggle* switchToggle(const char* onFrame, const char* offFrame, std::function<void()> action) {
    eng::MenuButton* on = switchState(onFrame);
    eng::MenuButton* off = switchState(offFrame);
    if (!on || !off) return nullptr;
    // The order sets the state numbers: 0 is on, 1 is off.
    eng::MenuToggle* toggle = eng::MenuToggle::create({on, off}, [action = std::move(action)](eng::Ref*) {
        if (action) action();
    });
    // The name stays that of the "on" frame whichever state is showing, so it cannot be used to
    // read the state.
    if (toggle) toggle->setName(onFrame);
    return toggle;
}
