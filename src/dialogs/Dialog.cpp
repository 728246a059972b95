// The dialog base: panel, title, button menu and the entrance.
#include "dialogs/Dialog.h"

#include "app/ResourceManager.h"
#include "engine/actions/Actions.h"
#include "engine/actions/Easing.h"
#include "engine/ui/Menu.h"

bool Dialog::init(eng::SpriteFrame* titleFrame) {
    if (!initWithFrame(ResourceManager::getInstance()->getFrame("dialog", "png"))) return false;
    const eng::Size size = contentSize();

    title = eng::Sprite::createWithFrame(titleFrame);
    if (title) {
        title->setPosition(size.width * 0.5f, size.height - 43.0f);
        addChild(title, 0);
    }
    menu = eng::Menu::create();
    if (menu) {
        menu->setPosition(0.0f, 0.0f);
        addChild(menu, 1);
    }

    setPosition(kStart);
    // The buttons work from now on; the slide only changes where the panel is drawn.
    runAction(eng::Eased::create(eng::MoveTo::create(0.5, kShown), eng::EaseCurve::QuarticOut));
    return true;
}

void Dialog::disable() {
    if (menu) menu->setEnabled(false);
}

bool Dialog::isTouched(eng::Vec2 point) const { return boundingBox().contains(point); }
