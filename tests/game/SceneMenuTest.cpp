// The title screen: what it loads from the stored settings, how it is laid out and moves in, the
// rank badge, the scrolling message and what each button does.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/GameSettings.h"
#include "effects/FireFly.h"
#include "engine/nodes/BitmapLabel.h"
#include "engine/nodes/NineSliceSprite.h"
#include "engine/http/HttpClient.h"
#include "game/support/ShellFixture.h"
#include "online/HighscoreExchange.h"
#include "TestHttpServer.h"

namespace {

using gametest::kFrame;
using gametest::screenBox;

class SceneMenuTest : public gametest::ShellTest {
protected:
    eng::Node* strip() const { return menu->informLabel ? menu->informLabel->parent() : nullptr; }
    eng::Sprite* logo() const {
        for (eng::Node* n : menu->children())
            if (auto* s = dynamic_cast<eng::Sprite*>(n); s && s->showsFrame(frame("logo"))) return s;
        return nullptr;
    }
    // The click every button starts with, counted.
    static int clicks() {
        int n = 0;
        for (const auto& e : eng::AudioEngine::instance().record())
            n += e.op == "playEffect" && e.file == "raw/so-button.mp3" && e.volume == 1.0f && !e.loop;
        return n;
    }
};

TEST_F(SceneMenuTest, AFirstStartShowsTheWelcomeAndAnUnknownRankAndPlaysTheMenuMusic) {
    AudioManager::SOUND_ENABLE = false;
    AudioManager::MUSIC_ENABLE = false;
    ASSERT_NE(startMenu(), nullptr);

    ASSERT_NE(menu->informLabel, nullptr);
    EXPECT_EQ(menu->informLabel->text(), "Welcome to Velmora !");
    ASSERT_NE(menu->rankBadge, nullptr);
    EXPECT_TRUE(menu->rankBadge->showsFrame(frame("rank-text")));
    ASSERT_NE(menu->rankLabel, nullptr);
    EXPECT_EQ(menu->rankLabel->text(), "???");
    EXPECT_TRUE(menu->rankLabel->isVisible());
    EXPECT_TRUE(AudioManager::SOUND_ENABLE);
    EXPECT_TRUE(AudioManager::MUSIC_ENABLE);
    EXPECT_EQ(menu->openDialog, nullptr);

    // The menu music, looping, then its volume.
    const auto& rec = eng::AudioEngine::instance().record();
    ASSERT_EQ(rec.size(), 2u);
    EXPECT_EQ(rec[0].op, "playMusic");
    EXPECT_EQ(rec[0].file, "raw/mu-common.mp3");
    EXPECT_TRUE(rec[0].loop);
    EXPECT_EQ(rec[1].op, "setMusicVolume");
    EXPECT_FLOAT_EQ(rec[1].volume, 1.0f);

    // The run in memory is the program-start one: level 1, two items, nothing scored.
    EXPECT_EQ(DataHolder::level, 1);
    EXPECT_EQ(DataHolder::change, 2);
    EXPECT_EQ(DataHolder::score, 0);
    EXPECT_EQ(DataHolder::lv_ms, 0);
}

TEST_F(SceneMenuTest, TheStoredSwitchesDecideWhetherTheMenuIsSilent) {
    struct Case {
        bool sound, music;
    };
    for (const Case c : {Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(std::string(c.sound ? "sound" : "no sound") + ", " + (c.music ? "music" : "no music"));
        store().setBool("sound", c.sound);
        store().setBool("music", c.music);
        eng::AudioEngine::instance().clearRecord();
        ASSERT_NE(startMenu(), nullptr);
        EXPECT_EQ(AudioManager::SOUND_ENABLE, c.sound);
        EXPECT_EQ(AudioManager::MUSIC_ENABLE, c.music);
        EXPECT_EQ(audioOps("playMusic").size(), c.music ? 1u : 0u);
        EXPECT_EQ(audioOps("setMusicVolume").size(), c.music ? 1u : 0u);
    }
}

// What is stored of the run, and what the menu leaves in memory.
struct RunCase {
    const char* what;
    std::optional<bool> storedConti, storedWin;  // none = absent
    bool runValuesStored;            // "score", "change", "moveType", "level", "save_str"
    bool winInMemory;
    // Expected afterwards.
    int level, change, score, moveType;
    const char* saved;
    bool win;
};

TEST_F(SceneMenuTest, TheStoredFlagsDecideWhichPartsOfTheRunAreLoaded) {
    // In memory before the menu: level 7, 5 items, 333 points, closing to the centre, board "9,".
    // Stored: level 4, 3 items, 120 points, closing to the right, board "1,2,".
    const RunCase cases[] = {
        {"saved game: win is not read", true, true, true, false, 4, 3, 120, 1, "1,2,", false},
        {"saved game with its values missing", true, std::nullopt, false, true, 0, 0, 0, 0, "", true},
        {"after a won level", false, true, true, false, 4, 3, 120, 2, "9,", true},
        {"after a won level with its values missing", std::nullopt, true, false, false, 1, 0, 0, 2, "9,", true},
        {"fresh run: the run stays in memory", false, false, true, true, 7, 5, 333, 2, "9,", false},
        {"nothing stored", std::nullopt, std::nullopt, false, true, 7, 5, 333, 2, "9,", false},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh settings file for each case.
        eng::Settings::instance().close();
        const std::string file = (dataFolder() / (std::string("case-") + std::to_string(&c - cases) + ".db")).string();
        ASSERT_TRUE(store().open(file));
        if (c.storedConti) store().setBool("conti", *c.storedConti);
        if (c.storedWin) store().setBool("win", *c.storedWin);
        if (c.runValuesStored) {
            store().setInt("level", 4);
            store().setInt("change", 3);
            store().setInt("score", 120);
            store().setInt("moveType", 1);
            store().setString("save_str", "1,2,");
        }
        // Read whatever the run: the message, gift, best score, rank and target.
        store().setString("inform", "Top ten this week");
        store().setString("gift", "https://gift.example/1");
        store().setBool("has_gift", true);
        store().setInt("highscore", 5150);
        store().setInt("rank", 12);
        store().setInt("lv_ms", 900);

        DataHolder::level = 7;
        DataHolder::change = 5;
        DataHolder::score = 333;
        DataHolder::moveType = 2;
        DataHolder::save_str = "9,";
        DataHolder::win = c.winInMemory;
        DataHolder::conti = !c.storedConti.value_or(false);
        ASSERT_NE(startMenu(), nullptr);

        EXPECT_EQ(DataHolder::conti, c.storedConti.value_or(false));
        EXPECT_EQ(DataHolder::level, c.level);
        EXPECT_EQ(DataHolder::change, c.change);
        EXPECT_EQ(DataHolder::score, c.score);
        EXPECT_EQ(DataHolder::moveType, c.moveType);
        EXPECT_EQ(DataHolder::save_str, c.saved);
        EXPECT_EQ(DataHolder::win, c.win);
        EXPECT_EQ(DataHolder::inform, "Top ten this week");
        EXPECT_EQ(DataHolder::gift_url, "https://gift.example/1");
        EXPECT_TRUE(DataHolder::hasGift);
        EXPECT_EQ(DataHolder::highscore, 5150);
        EXPECT_EQ(DataHolder::rank, 12);
        EXPECT_EQ(DataHolder::lv_ms, 900);
        EXPECT_EQ(menu->informLabel->text(), "Top ten this week");
    }
}

TEST_F(SceneMenuTest, TheBadgeShowsAMedalForTheTopThreeAndTheNumberOtherwise) {
    struct Case {
        int rank;
        const char* badge;
        bool numberShown;
        const char* number;
    };
    const Case cases[] = {
        {0, "rank-text", true, "???"}, {1, "rank-1", false, nullptr}, {2, "rank-2", false, nullptr},
        {3, "rank-3", false, nullptr}, {4, "rank-text", true, "4"},  {1234, "rank-text", true, "1234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rank);
        store().setInt("rank", c.rank);
        ASSERT_NE(startMenu(), nullptr);
        EXPECT_TRUE(menu->rankBadge->showsFrame(frame(c.badge)));
        EXPECT_EQ(menu->rankLabel->parent(), menu->rankBadge);
        EXPECT_EQ(menu->rankLabel->isShown(), c.numberShown);
        if (c.number) {
            EXPECT_EQ(menu->rankLabel->text(), c.number);
        }
    }

    // A new rank swaps the picture on the same badge.
    eng::Sprite* badge = menu->rankBadge;
    menu->applyRank(2);
    EXPECT_EQ(menu->rankBadge, badge);
    EXPECT_TRUE(badge->showsFrame(frame("rank-2")));
    menu->applyRank(57);
    EXPECT_TRUE(badge->showsFrame(frame("rank-text")));
    EXPECT_TRUE(menu->rankLabel->isShown());
    EXPECT_EQ(menu->rankLabel->text(), "57");
}

TEST_F(SceneMenuTest, OnceEverythingHasMovedInTheScreenIsLaidOutAsDesigned) {
    ASSERT_NE(startMenu(), nullptr);
    advance(2.0);

    // Background first, then the twenty lights, all at the bottom of the layer.
    const std::vector<eng::Node*> layer(menu->children().begin(), menu->children().end());
    ASSERT_GE(layer.size(), 21u);
    auto* bg = dynamic_cast<eng::Sprite*>(layer[0]);
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->frame() ? bg->frame()->texture() : nullptr, ResourceManager::getInstance()->getTexture(gametest::kBackground));
    EXPECT_EQ(screenBox(bg), eng::Rect(0, 0, 768, 1280));
    int lights = 0;
    for (std::size_t i = 1; i <= 20; ++i) lights += dynamic_cast<FireFly*>(layer[i]) && layer[i]->zOrder() == 0;
    EXPECT_EQ(lights, 20);

    // The strip spans the width from 660 to 760, fully faded in.
    ASSERT_NE(strip(), nullptr);
    EXPECT_NE(dynamic_cast<eng::NineSliceSprite*>(strip()), nullptr);
    EXPECT_TRUE(static_cast<eng::NineSliceSprite*>(strip())->frame() == frame("black-area"));
    EXPECT_EQ(screenBox(strip()), eng::Rect(0, 660, 768, 100));
    EXPECT_EQ(strip()->opacity(), 255);

    // The logo stands on y 780, centred.
    eng::Sprite* l = logo();
    ASSERT_NE(l, nullptr);
    EXPECT_FLOAT_EQ(screenBox(l).midX(), 384.0f);
    EXPECT_FLOAT_EQ(screenBox(l).minY(), 780.0f);
    EXPECT_EQ(l->opacity(), 255);

    // The badge's top-left corner is the screen's; its number sits 110 in, 10 up.
    EXPECT_FLOAT_EQ(screenBox(menu->rankBadge).minX(), 0.0f);
    EXPECT_FLOAT_EQ(screenBox(menu->rankBadge).maxY(), 1280.0f);
    EXPECT_EQ(menu->rankLabel->convertToWorldSpace({0, 0}), eng::Vec2(110, 1280 - menu->rankBadge->contentSize().height + 10));

    // The play button in the middle; share, rate, highscore, more games on y 260, left to right,
    // with a 30-unit gap at the centre line between rate and highscore.
    ASSERT_NE(menuButton("bt-play"), nullptr);
    const eng::Rect play = screenBox(menuButton("bt-play"));
    EXPECT_NEAR(play.midX(), 384.0f, 0.01f);
    EXPECT_NEAR(play.midY(), 500.0f, 0.01f);
    const char* row[] = {"bt-share", "bt-rate", "bt-highscore", "bt-moregame"};
    std::vector<eng::Rect> boxes;
    for (const char* name : row) {
        ASSERT_NE(menuButton(name), nullptr) << name;
        boxes.push_back(screenBox(menuButton(name)));
        EXPECT_FLOAT_EQ(boxes.back().minY(), 260.0f) << name;
    }
    EXPECT_FLOAT_EQ(boxes[0].maxX(), 219.0f);
    EXPECT_FLOAT_EQ(boxes[1].maxX(), 369.0f);
    EXPECT_FLOAT_EQ(boxes[2].minX(), 399.0f);
    EXPECT_FLOAT_EQ(boxes[3].minX(), 549.0f);
    for (std::size_t i = 1; i < boxes.size(); ++i) EXPECT_LE(boxes[i - 1].maxX(), boxes[i].minX()) << row[i];

    // The settings button in the top-right corner.
    ASSERT_NE(menuButton("bt-setting"), nullptr);
    EXPECT_EQ(menuButton("bt-setting")->convertToWorldSpace({menuButton("bt-setting")->contentSize().width * 0.5f,
                                                             menuButton("bt-setting")->contentSize().height * 0.5f}),
              eng::Vec2(694, 1210));
    EXPECT_LE(screenBox(menuButton("bt-setting")).maxY(), 1280.0f);

    // Every button's pressed picture is its own frame, darkened.
    for (const char* name : {"bt-play", "bt-share", "bt-rate", "bt-highscore", "bt-moregame", "bt-setting"}) {
        eng::MenuButton* b = menuButton(name);
        EXPECT_TRUE(b->normalImage()->showsFrame(frame(name))) << name;
        EXPECT_TRUE(b->pressedImage()->showsFrame(frame(name))) << name;
        EXPECT_EQ(b->normalImage()->color(), eng::Color3B::white()) << name;
        EXPECT_EQ(b->pressedImage()->color(), eng::Color3B(193, 193, 193)) << name;
    }
}

TEST_F(SceneMenuTest, TheScreenMovesInOverItsFirstSecond) {
    ASSERT_NE(startMenu(), nullptr);
    // At the build: the buttons a screen below, the logo above the top and clear, the strip
    // clear, the badge off the left edge, no settings button.
    EXPECT_LT(screenBox(menuButton("bt-play")).maxY(), 0.0f);
    EXPECT_GE(screenBox(logo()).minY(), 1280.0f);
    EXPECT_EQ(logo()->opacity(), 0);
    EXPECT_EQ(strip()->opacity(), 0);
    EXPECT_LE(screenBox(menu->rankBadge).maxX(), 0.0f);
    EXPECT_EQ(menuButton("bt-setting"), nullptr);

    advance(0.5);
    EXPECT_LE(screenBox(menu->rankBadge).maxX(), 0.0f) << "the badge waits half a second";
    EXPECT_GT(screenBox(menuButton("bt-play")).midY(), 0.0f);
    EXPECT_GT(strip()->opacity(), 0);
    EXPECT_LT(strip()->opacity(), 255);
    advance(0.5 - kFrame);
    EXPECT_EQ(menuButton("bt-setting"), nullptr) << "no settings button during the first second";
    frames(1);

    // At 1 s the row and the logo are in place, the strip still fading, and the settings button
    // is made above the top edge.
    EXPECT_NEAR(screenBox(menuButton("bt-play")).midY(), 500.0f, 0.01f);
    EXPECT_FLOAT_EQ(screenBox(logo()).minY(), 780.0f);
    EXPECT_LT(strip()->opacity(), 255);
    ASSERT_NE(menuButton("bt-setting"), nullptr);
    EXPECT_GT(screenBox(menuButton("bt-setting")).minY(), 1280.0f);
    EXPECT_FLOAT_EQ(screenBox(menu->rankBadge).minX(), 0.0f) << "the badge is in by 1 s";

    advance(0.5);
    EXPECT_NEAR(screenBox(menuButton("bt-setting")).midY(), 1210.0f, 0.01f);

    // The play button keeps pulsing, a little larger at each odd second.
    advance(0.5);
    EXPECT_NEAR(menuButton("bt-play")->scale(), 1.0f, 0.001f);
    advance(1.0);
    EXPECT_NEAR(menuButton("bt-play")->scale(), 1.05f, 0.001f);
    advance(1.0);
    EXPECT_NEAR(menuButton("bt-play")->scale(), 1.0f, 0.001f);
}

TEST_F(SceneMenuTest, TheMessageCrossesTheStripEveryTwelveSecondsAndKeepsItsFirstEndPoint) {
    ASSERT_NE(startMenu(), nullptr);
    eng::BitmapLabel* label = menu->informLabel;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->position(), eng::Vec2(778, 50)) << "it enters just past the strip's right end";
    EXPECT_EQ(label->anchorPoint(), eng::Vec2(0, 0.5f));
    EXPECT_FLOAT_EQ(label->scale(), 0.8f);
    const float width = label->contentSize().width;
    ASSERT_GT(width, 0.0f);
    const float end = -width - 10.0f;
    // Each frame moves the message by this much.
    const float step = (778.0f - end) / 720.0f;

    auto pass = [&] {
        float lowest = label->position().x;
        for (int i = 0; i < 720; ++i) {
            frames(1);
            lowest = std::min(lowest, label->position().x);
            EXPECT_FLOAT_EQ(label->position().y, 50.0f);
        }
        return lowest;
    };
    advance(6.0);
    EXPECT_NEAR(label->position().x, (778.0f + end) / 2.0f, step);
    advance(6.0);
    EXPECT_NEAR(label->position().x, 778.0f, step) << "back at the start after one pass";

    // A new, longer message keeps the first end point.
    label->setText("A much longer message than the welcome, sent by the highscore service");
    ASSERT_GT(label->contentSize().width, width);
    // The lowest point seen is one frame short of the end, where the message jumps back.
    EXPECT_NEAR(pass(), end + step, step * 0.5f);
}

TEST_F(SceneMenuTest, EachSmallButtonClicksThenDoesItsOneThing) {
    store().setInt("highscore", 1234);
    ASSERT_NE(startMenu(), nullptr);
    advance(1.5);
    hostCalls();
    eng::AudioEngine::instance().clearRecord();

    press("bt-share");
    EXPECT_EQ(clicks(), 1);
    EXPECT_EQ(hostCalls(), std::vector<std::string>{std::string("share|Can you beat me with 1234 score ?|") + STORE_URL});

    press("bt-rate");
    EXPECT_EQ(clicks(), 2);
    EXPECT_EQ(opened, std::vector<std::string>{STORE_URL});

    press("bt-moregame");
    EXPECT_EQ(clicks(), 3);
    EXPECT_EQ(opened, (std::vector<std::string>{STORE_URL, DEVELOPER_URL}));

    // The highscore exchange, here with a service that is not there: busy, then the network error.
    HighscoreExchange::setAddress("http://127.0.0.1:" + std::to_string(qtest::TestHttpServer::closedPort()) + "/hscore4");
    press("bt-highscore");
    EXPECT_EQ(clicks(), 4);
    EXPECT_EQ(hostCalls(), (std::vector<std::string>{"showLoading|true", "getDeviceId"}));
    ASSERT_TRUE(gametest::pumpUntil([] { return eng::HttpClient::instance().inFlight() == 0; }));
    EXPECT_EQ(hostCalls(), (std::vector<std::string>{"showLoading|false", "showToast|Network Error !|true"}));
    HighscoreExchange::setAddress("");

    press("bt-setting");
    EXPECT_EQ(clicks(), 5);
    EXPECT_EQ(panelShown(), "settings");

    // Nothing of this leaves the title screen or touches the stored state.
    EXPECT_EQ(running<SceneMenu>(), menu);
    EXPECT_EQ(hostCalls(), std::vector<std::string>{});
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(SceneMenuTest, SharingANeverScoredGameSharesZero) {
    ASSERT_NE(startMenu(), nullptr);
    advance(1.0);
    hostCalls();
    press("bt-share");
    EXPECT_EQ(hostCalls(), std::vector<std::string>{std::string("share|Can you beat me with 0 score ?|") + STORE_URL});
}

TEST_F(SceneMenuTest, TheStorePagesAreTheGamesOwnAndTheMakersPage) {
    const std::string store = STORE_URL;
    const std::string developer = DEVELOPER_URL;
    EXPECT_EQ(store.rfind("https://", 0), 0u);
    EXPECT_NE(store.find("/store/apps/details?"), std::string::npos);
    EXPECT_NE(store.find("id=com.velmora.quillory"), std::string::npos);
    EXPECT_EQ(developer.rfind("https://", 0), 0u);
    EXPECT_NE(developer.find("/store/apps/dev?"), std::string::npos);
    EXPECT_NE(developer.find("id="), std::string::npos);
}

TEST_F(SceneMenuTest, PlayFadesThroughWhiteIntoOneGameEvenWhenTappedTwice) {
    ASSERT_NE(startMenu(), nullptr);
    advance(1.5);
    hostCalls();
    eng::AudioEngine::instance().clearRecord();

    press("bt-play");
    EXPECT_FALSE(menu->buttonMenu->isEnabled()) << "every button of the menu stops reacting";
    press("bt-play");
    press("bt-share");
    EXPECT_EQ(clicks(), 1);

    // Halfway through the fade the screen is white.
    advance(0.25 - kFrame);
    drawFrames(true);
    frames(1);
    drawFrames(false);
    const eng::Color4B mid = pixelAt({384, 900});
    EXPECT_GE(std::min({mid.r, mid.g, mid.b}), 240) << "the fade goes through white";

    advance(0.5);
    EXPECT_FALSE(eng::Director::instance().isInTransition());
    menu = nullptr;
    game = running<SceneGame>();
    ASSERT_NE(game, nullptr);
    int gamesStarted = 0;
    for (const std::string& call : hostCalls()) gamesStarted += call.rfind("traceScene|", 0) == 0;
    EXPECT_EQ(gamesStarted, 1) << "one game scene was made";
    EXPECT_TRUE(AppShell::is_in_game);
}

TEST_F(SceneMenuTest, PlayContinuesTheStoredGame) {
    // A saved game on the title screen: play opens it at its level and score.
    store().setBool("conti", true);
    store().setInt("level", 6);
    store().setInt("score", 2400);
    store().setInt("change", 1);
    store().setInt("lv_ms", 3000);
    store().setString("save_str", boardtext::saveText(boardtext::parse(boardtext::kStripes)));
    ASSERT_NE(startMenu(), nullptr);
    advance(1.0);
    press("bt-play");
    advance(1.0);
    game = running<SceneGame>();
    ASSERT_NE(game, nullptr);
    menu = nullptr;
    EXPECT_EQ(DataHolder::level, 6);
    EXPECT_EQ(game->levelLabel->text(), "6");
    EXPECT_EQ(gridRows(), boardtext::kStripes);
}

}  // namespace
