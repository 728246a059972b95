// The exit panel's pictures and buttons, and the table of promoted games.
#include "dialogs/DialogConfirm.h"

#include <string>
#include <utility>

#include "app/GameSettings.h"
#include "app/ResourceManager.h"
#include "dialogs/DialogButtons.h"
#include "engine/nodes/Sprite.h"
#include "engine/ui/Menu.h"

namespace {

eng::SpriteFrame* frameOf(const char* name) { return ResourceManager::getInstance()->getFrame(name, "png"); }

// The thumbnail fills its holder frame but for a thin rim.
constexpr float kThumbnailScale = 0.92f;

// The promoted game's picture as a button: a file of its own, not a sprite-sheet frame.
eng::MenuButton* thumbnailButton(const std::string& file, std::function<void()> action) {
    return tintedButton(eng::Sprite::createWithFile(file), eng::Sprite::createWithFile(file), file, std::move(action));
}

}  // namespace

std::optional<DialogConfirm::PromotedGame> DialogConfirm::promotedGame(int slot) {
    static constexpr PromotedGame kGames[kPromotedGames] = {
        {PROMO_URL_1, "Ka"},
        {PROMO_URL_2, "Kb"},
        {PROMO_URL_3, "Kc"},
        {PROMO_URL_4, "Kd"},
    };
    if (slot < 1 || slot > kPromotedGames) return std::nullopt;
    return kGames[slot - 1];
}

DialogConfirm* DialogConfirm::create(int slot) {
    // A slot outside the table has no picture and no page to open.
    if (!promotedGame(slot)) return nullptr;
    return eng::createAutoreleased<DialogConfirm>(slot);
}

bool DialogConfirm::init(int slot) {
    if (!Dialog::init(frameOf("text-exit"))) return false;
    const eng::Size size = contentSize();

    if (eng::Sprite* holder = eng::Sprite::createWithFrame(frameOf("ic-holder"))) {
        holder->setName("ic-holder");
        holder->setPosition(size.width * 0.5f, size.height * 0.5f + 3.0f);
        addChild(holder, 0);
    }
    if (!menu) return true;
    // Buttons stand relative to the middle of the panel's bottom edge.
    menu->setPosition(size.width * 0.5f, 0.0f);

    // The actions are looked up at the press, so that they may be set after the buttons are made.
    const std::string picture = "drawable/games/game-" + std::to_string(slot) + ".png";
    if (eng::MenuButton* thumbnail = thumbnailButton(picture, [this] {
            const Action action = showGameCallback;
            if (action) action();
        })) {
        menu->addChild(thumbnail);
        thumbnail->setScale(kThumbnailScale);
        thumbnail->setPosition(0.0f, 248.0f);
    }
    if (eng::MenuButton* ok = tintedButton("bt-ok", [this] {
            const Action action = acceptCallback;
            if (action) action();
        })) {
        ok->setPosition(0.0f, 15.0f);
        menu->addChild(ok);
    }
    return true;
}
