// The exit panel: the promoted game's picture in its holder above the OK button, the table of
// promoted games, and the actions behind its two buttons.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/GameSettings.h"
#include "dialogs/DialogConfirm.h"
#include "engine/resources/SpriteFrame.h"
#include "engine/resources/Texture.h"
#include "engine/ui/Menu.h"
#include "game/support/PanelFixture.h"

namespace {

using gametest::dialogButton;
using gametest::tapOn;

class DialogConfirmTest : public gametest::PanelTest {
protected:
    // An exit panel for a slot whose buttons note their presses in `runs`.
    DialogConfirm* open(int slot) {
        DialogConfirm* d = show(DialogConfirm::create(slot));
        if (!d) return nullptr;
        d->showGame([this] { runs.push_back("game"); });
        d->accept([this] { runs.push_back("ok"); });
        return d;
    }
    // The promoted game's button: the panel's one button besides OK.
    static eng::MenuButton* thumbnail(DialogConfirm* d) {
        for (eng::Node* n : d->menu->children())
            if (n->name() != "bt-ok") return dynamic_cast<eng::MenuButton*>(n);
        return nullptr;
    }
    static eng::Texture* pictureOf(const eng::Sprite* s) { return s && s->frame() ? s->frame()->texture() : nullptr; }

    std::vector<std::string> runs;
};

TEST_F(DialogConfirmTest, EachSlotShowsItsGamesPictureCentredInTheHolderAboveTheOkButton) {
    for (int slot = 1; slot <= 4; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        DialogConfirm* d = open(slot);
        ASSERT_NE(d, nullptr);
        const eng::Size size = d->contentSize();
        EXPECT_TRUE(d->title->showsFrame(frame("text-exit")));
        ASSERT_EQ(d->menu->childCount(), 2u) << "the thumbnail and OK, nothing else";

        // The slot's own picture file, not a sheet frame.
        eng::MenuButton* game = thumbnail(d);
        ASSERT_NE(game, nullptr);
        const std::string file = "drawable/games/game-" + std::to_string(slot) + ".png";
        eng::Texture* picture = eng::TextureCache::instance().find(file);
        ASSERT_NE(picture, nullptr) << file << " was loaded for the panel";
        EXPECT_EQ(pictureOf(game->normalImage()), picture);

        // Pressed, the same picture darkens at the same size; it never shows another picture.
        EXPECT_EQ(pictureOf(game->pressedImage()), picture);
        EXPECT_EQ(game->normalImage()->color(), eng::Color3B::white());
        EXPECT_EQ(game->pressedImage()->color(), eng::Color3B(193, 193, 193));
        EXPECT_EQ(gametest::centreOnScreen(game->pressedImage()), gametest::centreOnScreen(game->normalImage()));
        EXPECT_FLOAT_EQ(game->pressedImage()->scale(), game->normalImage()->scale());

        // The thumbnail stands on the holder's centre, 248 up the panel's middle, just inside
        // the holder's frame at 0.92 of its picture.
        eng::Node* holder = d->findByName("ic-holder");
        ASSERT_NE(holder, nullptr);
        EXPECT_TRUE(static_cast<eng::Sprite*>(holder)->showsFrame(frame("ic-holder")));
        EXPECT_EQ(centreOnPanel(d, game), eng::Vec2(size.width * 0.5f, 248));
        EXPECT_EQ(centreOnPanel(d, holder), eng::Vec2(size.width * 0.5f, size.height * 0.5f + 3));
        EXPECT_FLOAT_EQ(game->scale(), 0.92f);
        EXPECT_EQ(game->contentSize(), eng::Size(static_cast<float>(picture->width()), static_cast<float>(picture->height())));
        EXPECT_LT(game->contentSize().width * game->scale(), holder->contentSize().width);
        EXPECT_LT(holder->zOrder(), d->menu->zOrder()) << "the thumbnail is drawn over its holder";

        // OK in the middle of the bottom edge, darkening when pressed.
        auto* ok = dynamic_cast<eng::MenuButton*>(dialogButton(d, "bt-ok"));
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(centreOnPanel(d, ok), eng::Vec2(size.width * 0.5f, 15));
        EXPECT_TRUE(ok->normalImage()->showsFrame(frame("bt-ok")));
        EXPECT_EQ(ok->pressedImage()->color(), eng::Color3B(193, 193, 193));
        d->removeFromParent(true);
    }
}

TEST_F(DialogConfirmTest, OnlySlotsOneToFourExist) {
    for (int slot : {0, 5, -1, 100}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(DialogConfirm::create(slot), nullptr);
        EXPECT_FALSE(DialogConfirm::promotedGame(slot).has_value());
    }
}

TEST_F(DialogConfirmTest, TheFourPromotedGamesAreStorePagesEachWithItsLabel) {
    struct Case {
        int slot;
        const char* link;
        const char* label;
    };
    const Case table[] = {{1, PROMO_URL_1, "Ka"}, {2, PROMO_URL_2, "Kb"}, {3, PROMO_URL_3, "Kc"}, {4, PROMO_URL_4, "Kd"}};
    std::set<std::string> links;
    for (const Case& k : table) {
        SCOPED_TRACE(k.slot);
        const auto game = DialogConfirm::promotedGame(k.slot);
        ASSERT_TRUE(game.has_value());
        EXPECT_STREQ(game->link, k.link);
        EXPECT_STREQ(game->label, k.label);
        const std::string link = game->link;
        EXPECT_EQ(link.rfind("https://", 0), 0u);
        EXPECT_NE(link.find("/store/apps/details?"), std::string::npos);
        EXPECT_NE(link.find("id="), std::string::npos);
        links.insert(link);
    }
    EXPECT_EQ(links.size(), 4u) << "four different games";
}

TEST_F(DialogConfirmTest, EachButtonRunsTheActionSetLastAtEveryTapAndTheThumbnailCanBeTappedAgain) {
    DialogConfirm* d = open(3);
    ASSERT_NE(d, nullptr);
    d->showGame([this] { runs.push_back("second game"); });
    tapOn(thumbnail(d));
    tapOn(thumbnail(d));
    tapOn(dialogButton(d, "bt-ok"));
    EXPECT_EQ(runs, (std::vector<std::string>{"second game", "second game", "ok"}));
    EXPECT_EQ(d->parent(), scene) << "the panel never closes itself";

    // Switched off by its owner, neither button reacts, though both stay on the panel.
    d->disable();
    runs.clear();
    tapOn(thumbnail(d));
    tapOn(dialogButton(d, "bt-ok"));
    EXPECT_EQ(runs, std::vector<std::string>{});
    EXPECT_TRUE(thumbnail(d)->isVisible());
}

TEST_F(DialogConfirmTest, ButtonsWithoutActionsDoNothing) {
    DialogConfirm* d = show(DialogConfirm::create(1));
    ASSERT_NE(d, nullptr);
    tapOn(thumbnail(d));
    tapOn(dialogButton(d, "bt-ok"));
    EXPECT_EQ(effectsPlayed(), std::vector<std::string>{}) << "the panel's buttons make no sound of their own";
    EXPECT_FALSE(eng::Director::instance().endRequested());
}

}  // namespace
