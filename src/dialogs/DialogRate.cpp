// The rate panel's pictures and buttons.
#include "dialogs/DialogRate.h"

#include "app/ResourceManager.h"
#include "dialogs/DialogButtons.h"
#include "engine/nodes/Sprite.h"
#include "engine/ui/Menu.h"

namespace {

eng::SpriteFrame* frameOf(const char* name) { return ResourceManager::getInstance()->getFrame(name, "png"); }

}  // namespace

DialogRate* DialogRate::create() { return eng::createAutoreleased<DialogRate>(frameOf("text-love")); }

bool DialogRate::init(eng::SpriteFrame* titleFrame) {
    if (!Dialog::init(titleFrame)) return false;
    const eng::Size size = contentSize();

    if (eng::Sprite* body = eng::Sprite::createWithFrame(frameOf("text-rate"))) {
        body->setName("text-rate");
        body->setPosition(size.width * 0.5f, size.height * 0.5f);
        addChild(body);
    }
    if (!menu) return true;
    // Buttons stand relative to the middle of the panel's bottom edge.
    menu->setPosition(size.width * 0.5f, 0.0f);

    struct Place {
        const char* frame;
        float x;
        Action DialogRate::*field;
    };
    static constexpr Place kButtons[] = {
        {"bt-share", -200.0f, &DialogRate::shareCallback},
        {"bt-exit", 0.0f, &DialogRate::exitCallback},
        {"bt-rate", 200.0f, &DialogRate::rateCallback},
    };
    for (const Place& place : kButtons) {
        // The action is looked up at the press, so that it may be set after the button is made.
        eng::MenuButton* button = tintedButton(place.frame, [this, field = place.field] {
            const Action action = this->*field;
            if (action) action();
        });
        if (!button) continue;
        button->setPosition(place.x, 15.0f);
        menu->addChild(button);
    }
    return true;
}
