// A missing or damaged asset at start-up: the asset folder the launcher checks before its window,
// and the loading screen, which ends the run with one message when a file the game cannot be
// played without turns out damaged, and goes on to the title screen with a warning otherwise.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/AppShell.h"
#include "engine/nodes/BitmapLabel.h"
#include "engine/resources/Animation.h"
#include "engine/resources/Problems.h"
#include "game/support/ShellFixture.h"
#include "support/TestText.h"

namespace {

namespace fs = std::filesystem;
using gametest::layerOf;
using qtest::readFile;
using qtest::writeFile;

// The captured lines that say something: a blank one is no message.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out = qtest::lines(text);
    std::erase(out, std::string());
    return out;
}

// Ways of damaging a file in place.
void cutTo(const fs::path& path, double fraction) {
    const std::string bytes = readFile(path);
    writeFile(path, bytes.substr(0, static_cast<std::size_t>(static_cast<double>(bytes.size()) * fraction)));
}
void garbage(const fs::path& path) { writeFile(path, qtest::randomBytes(4096, 11)); }
// The frame hashOneFrame damaged last.
std::string hashedFrame;

// One frame rectangle of the description made unreadable (its digits turned to '#').
void hashOneFrame(const fs::path& path) {
    std::string text = readFile(path);
    const std::size_t at = text.find("<string>{{");
    ASSERT_NE(at, std::string::npos);
    const std::size_t key = text.rfind(".png</key>", at);
    ASSERT_NE(key, std::string::npos);
    const std::size_t name = text.rfind("<key>", key) + 5;
    hashedFrame = text.substr(name, key + 4 - name);
    const std::size_t end = text.find("</string>", at);
    for (std::size_t i = at + 8; i < end; ++i)
        if (text[i] >= '0' && text[i] <= '9') text[i] = '#';
    writeFile(path, text);
}

class SceneLoadingAssetsTest : public gametest::ShellTest {
protected:
    void TearDown() override {
        eng::setProblemReporter({});
        useAssets(QUILLORY_ASSET_DIR);
        copy_.reset();
        ShellTest::TearDown();
    }

    // A copy of the game's asset folder of its own, for damaging.
    fs::path copyOfAssets() {
        copy_ = std::make_unique<gametest::TempFolder>();
        const fs::path root = copy_->path() / "assets";
        fs::create_directories(root);
        for (const char* sub : {"drawable", "fonts", "raw"})
            fs::copy(fs::path(QUILLORY_ASSET_DIR) / sub, root / sub, fs::copy_options::recursive);
        return root;
    }

    // Points the game at the folder with caches as a fresh process has them.
    static void useAssets(const fs::path& root) {
        eng::Director::instance().reset();
        eng::AutoreleasePool::instance().drain();
        ResourceManager::getInstance()->clearTextureCache();
        eng::SpriteFrameCache::instance().removeAll();
        eng::AnimationCache::instance().removeAll();
        eng::BitmapFont::clearCache();
        eng::setProblemReporter({});
        eng::Files::setAssetRoot(root.string());
    }

    // Starts the app as the launcher does and runs frames (the loader thread working between
    // them) until the run is ended or the title screen is on screen. Returns what was written to
    // stderr meanwhile.
    std::string startAndLoad() {
        eng::AudioEngine::instance().clearRecord();
        ::testing::internal::CaptureStderr();
        eng::Director::instance().setView(view().get());
        app.start();
        drawFrames(false);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!eng::Director::instance().endRequested() && !running<SceneMenu>() &&
               std::chrono::steady_clock::now() < end) {
            frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return ::testing::internal::GetCapturedStderr();
    }

    AppShell app;

private:
    std::unique_ptr<gametest::TempFolder> copy_;
};

struct Damage {
    const char* what;
    const char* file;  // under the asset folder
    std::function<void(const fs::path&)> damage;
};

TEST_F(SceneLoadingAssetsTest, AFileTheGameCannotDoWithoutEndsTheRunWithOneMessage) {
    const Damage cases[] = {
        {"the buttons' sheet cut to a fifth", "drawable/objs/objs1.png", [](const fs::path& p) { cutTo(p, 0.2); }},
        {"the blocks' sheet random bytes", "drawable/objs/objs0.png", garbage},
        {"the panels' sheet random bytes", "drawable/objs/objs2.png", garbage},
        {"the blocks' description cut in half", "drawable/objs/objs0.plist", [](const fs::path& p) { cutTo(p, 0.5); }},
        {"the score font random bytes", "fonts/font.fnt", garbage},
        {"the score font's page cut in half", "fonts/font.png", [](const fs::path& p) { cutTo(p, 0.5); }},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path root = copyOfAssets();
        c.damage(root / c.file);
        useAssets(root);

        const std::vector<std::string> lines = linesOf(startAndLoad());

        EXPECT_TRUE(eng::Director::instance().endRequested()) << "the run ends by itself";
        EXPECT_EQ(AppShell::exitStatus(), 1);
        ASSERT_EQ(lines.size(), 1u) << "one message, nothing before it:\n" << ::testing::PrintToString(lines);
        EXPECT_EQ(lines[0].rfind("error: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.file), std::string::npos) << "it names the file: " << lines[0];
        EXPECT_NE(lines[0].find(root.string()), std::string::npos) << "and the folder: " << lines[0];
        EXPECT_NE(lines[0].find("reinstall"), std::string::npos) << lines[0];
        // It ends on the loading screen: no title screen without buttons, nothing preloaded for it.
        frames(2);
        EXPECT_NE(running<SceneLoading>(), nullptr);
        EXPECT_EQ(running<SceneMenu>(), nullptr);
        EXPECT_TRUE(audioOps("preloadMusic").empty());
    }
}

TEST_F(SceneLoadingAssetsTest, AFileTheGameCanDoWithoutGivesOneWarningAndTheTitleScreen) {
    struct Case {
        const char* what;
        const char* file;
        std::function<void(const fs::path&)> damage;
        std::function<bool()> damaged;  // the damage as the game sees it
        const char* said;  // what the one warning about it names; null: the title screen does not use it
    };
    const Case cases[] = {
        {"the background random bytes", "drawable/textures/background.jpg", garbage,
         [] { return !ResourceManager::getInstance()->getTexture(gametest::kBackground); }, "background.jpg"},
        {"the points' font random bytes", "fonts/font-3.fnt", garbage,
         [] { return !eng::BitmapFont::load("fonts/font-3.fnt"); }, nullptr},
        // The panels' sheet keeps every other frame.
        {"one frame of the panels' description unreadable", "drawable/objs/objs2.plist", hashOneFrame,
         [] {
             eng::SpriteFrameCache& frames = eng::SpriteFrameCache::instance();
             return !frames.find(hashedFrame) && frames.find("rank-text.png") && frames.find("text-win.png");
         },
         "objs2.plist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path root = copyOfAssets();
        c.damage(root / c.file);
        useAssets(root);

        const std::string err = startAndLoad();
        const std::vector<std::string> lines = linesOf(err);

        EXPECT_NE(running<SceneMenu>(), nullptr) << "the title screen follows";
        EXPECT_FALSE(eng::Director::instance().endRequested());
        EXPECT_EQ(AppShell::exitStatus(), 0);
        EXPECT_TRUE(c.damaged());
        for (const std::string& line : lines) EXPECT_EQ(line.rfind("warning: ", 0), 0u) << line;
        if (!c.said) continue;
        EXPECT_EQ(qtest::linesWith(err, c.said).size(), 1u) << ::testing::PrintToString(lines);
    }
}

TEST_F(SceneLoadingAssetsTest, ALoadingScreenGoneBeforeItsPicturesAreInHoldsNothingBack) {
    {
        const eng::RefPtr<eng::Scene> scene(SceneLoading::createScene());
        ASSERT_NE(layerOf<SceneLoading>(scene.get()), nullptr);
        ASSERT_TRUE(layerOf<SceneLoading>(scene.get())->isLoading);
        eng::AutoreleasePool::instance().drain();
    }
    eng::AutoreleasePool::instance().drain();
    // Problems with essential files are said at once again.
    ::testing::internal::CaptureStderr();
    const std::string message = "objs1 test report " + std::to_string(::getpid());
    eng::reportProblem("drawable/objs/objs1.png", message);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(message), std::string::npos) << err;
    ASSERT_TRUE(gametest::pumpUntil([] { return ResourceManager::getInstance()->isLoadTexturesDone(); }));
}

TEST_F(SceneLoadingAssetsTest, TheLauncherFindsAFolderWithoutTheEssentialFiles) {
    EXPECT_EQ(ResourceManager::assetFolderProblem(QUILLORY_ASSET_DIR), std::nullopt) << "the game's own folder serves";

    const fs::path root = copyOfAssets();
    const fs::path empty = root.parent_path() / "empty";
    fs::create_directories(empty);
    struct Case {
        const char* what;
        std::string folder;
        std::function<void()> change;
        std::vector<std::string> named;  // what the answer must name
    };
    const Case cases[] = {
        {"a folder that is not there", (root.parent_path() / "nowhere").string(), [] {}, {"nowhere", "missing from"}},
        {"an empty folder", empty.string(), [] {}, {empty.string(), "missing from"}},
        {"a file in the folder's place", (root.parent_path() / "a-file").string(),
         [&] { writeFile(root.parent_path() / "a-file", "x"); }, {"a-file", "missing from"}},
        {"one sheet's picture gone", root.string(), [&] { fs::remove(root / "drawable/objs/objs1.png"); },
         {root.string(), "drawable/objs/objs1.png"}},
        {"and the score font's page", root.string(), [&] { fs::remove(root / "fonts/font.png"); },
         {"drawable/objs/objs1.png", "fonts/font.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        const std::optional<std::string> problem = ResourceManager::assetFolderProblem(c.folder);
        ASSERT_TRUE(problem.has_value());
        for (const std::string& word : c.named) EXPECT_NE(problem->find(word), std::string::npos) << *problem;
    }
    // What the game can do without is not asked for.
    const fs::path other = copyOfAssets();
    for (const char* optional :
         {"fonts/font-3.fnt", "drawable/textures/background.jpg", "drawable/textures/logo.jpg", "raw"})
        fs::remove_all(other / optional);
    EXPECT_EQ(ResourceManager::assetFolderProblem(other.string()), std::nullopt);
}

TEST_F(SceneLoadingAssetsTest, TheEssentialFilesAreTheLoadingScreensSheetsAndTheScoreFontWithItsPages) {
    std::vector<std::string> expected;
    for (const std::string& sheet : ResourceManager::essentialSheets()) {
        expected.push_back(std::string(ResourceManager::kSheetFolder) + sheet + ".png");
        expected.push_back(std::string(ResourceManager::kSheetFolder) + sheet + ".plist");
    }
    expected.push_back(ResourceManager::kScoreFont);
    eng::BitmapFont* font = eng::BitmapFont::load(ResourceManager::kScoreFont);
    ASSERT_NE(font, nullptr);
    for (int i = 0; i < font->pageCount(); ++i) expected.push_back(font->pageFile(i));
    EXPECT_EQ(ResourceManager::essentialFiles(), expected);

    // The loading screen requests exactly these sheets, and the title screen's labels use the font.
    ResourceManager::getInstance()->clearTextureCache();
    eng::Scene* scene = SceneLoading::createScene();
    ASSERT_NE(layerOf<SceneLoading>(scene), nullptr);
    ASSERT_TRUE(gametest::pumpUntil([] { return ResourceManager::getInstance()->isLoadTexturesDone(); }));
    std::vector<std::string> loaded = ResourceManager::getInstance()->getLoadedPlists();
    std::vector<std::string> sheets;
    for (const std::string& sheet : ResourceManager::essentialSheets())
        sheets.push_back(std::string(ResourceManager::kSheetFolder) + sheet + ".plist");
    std::sort(loaded.begin(), loaded.end());
    std::sort(sheets.begin(), sheets.end());
    EXPECT_EQ(loaded, sheets);
    ResourceManager::getInstance()->attachPlists();
    EXPECT_EQ(ResourceManager::getInstance()->checkEssentials(), std::nullopt);
    ASSERT_NE(startMenu(), nullptr);
    ASSERT_NE(menu->rankLabel, nullptr);
    EXPECT_EQ(menu->rankLabel->font(), font);
}

}  // namespace
