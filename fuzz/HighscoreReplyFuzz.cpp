// Fuzzes the highscore reply: any response (none, a failed transfer, any status, any body bytes)
// read by readHighscoreReply and handled by the game scene's and the title screen's reply
// handlers, with the host recorded and the settings in a scratch file. What the player is shown
// and what is stored must follow from the reply's kind, never anything else, and nothing crashes.
//
// Input: byte 0 chooses whether a response came and whether its transfer succeeded, byte 1 the
// status, byte 2 the handler (game scene or title screen); the rest is the body.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/GameSettings.h"
#include "app/ResourceManager.h"
#include "core/DataHolder.h"
#include "core/SceneGame.h"
#include "core/StoredKeys.h"
#include "engine/base/Files.h"
#include "engine/base/Links.h"
#include "engine/base/MainQueue.h"
#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/drawing/View.h"
#include "engine/http/HttpRequest.h"
#include "engine/http/HttpResponse.h"
#include "engine/nodes/Scene.h"
#include "engine/resources/BitmapFont.h"
#include "engine/settings/Settings.h"
#include "game/support/RecordingHost.h"
#include "online/HighscoreReply.h"
#include "scenes/SceneMenu.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "highscore reply: %s\n", what.c_str());
    std::abort();
}

SceneMenu* menu = nullptr;
std::filesystem::path folder;

void frames(int n) {
    for (int i = 0; i < n; ++i) eng::Director::instance().stepFrame(1.0 / 60.0);
}

// The engine offscreen with the real assets, as the game tests run it, and a title screen on.
void setUp() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    eng::Files::setAssetRoot(QUILLORY_ASSET_DIR);
    if (!eng::initVideo()) fail("no video");
    eng::Director& d = eng::Director::instance();
    d.reset();
    d.setView(nullptr);  // nothing is drawn
    d.setDesignResolution(768, 1280);
    d.setFrameInterval(1.0 / 60.0);
    d.startLoop();
    ResourceManager* res = ResourceManager::getInstance();
    res->loadPlists("drawable/objs/", "png", {"objs1", "objs0", "objs2"});
    res->loadTexture("drawable/textures/background.jpg");
    for (int i = 0; i < 20000 && !res->isLoadTexturesDone(); ++i) {
        eng::MainQueue::instance().drain();
        usleep(1000);
    }
    if (!res->isLoadTexturesDone()) fail("the pictures never loaded");
    res->attachPlists();
    if (!eng::BitmapFont::load("fonts/font.fnt") || !eng::BitmapFont::load("fonts/font-3.fnt")) fail("no fonts");

    // A scratch settings file of this process, in memory-backed storage when there is some.
    const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    folder = base / ("quillory-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    if (!eng::Settings::instance().open((folder / "settings.db").string())) fail("no settings file");
    std::atexit([] {
        eng::Settings::instance().close();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });

    gametest::RecordingHost::instance().install();
    eng::Scene* scene = SceneMenu::createScene();
    if (!scene || scene->childCount() != 1) fail("no title screen");
    menu = dynamic_cast<SceneMenu*>(static_cast<eng::Node*>(scene->children().front()));
    if (!menu) fail("no title screen layer");
    d.runScene(scene);
    frames(90);  // everything has moved in
    if (!menu->isRunning()) fail("the title screen does not run");
    gametest::RecordingHost::instance().takeCalls();
}

long statusOf(std::uint8_t b) {
    switch (b % 16) {
        case 10: case 11: case 12: return 600;
        case 13: return 404;
        case 14: return 0;
        case 15: return 100 + b;  // anything else
        default: return 200;
    }
}

void expectCalls(const std::vector<std::string>& got, const std::vector<std::string>& want, const char* kind) {
    if (got == want) return;
    std::string text = std::string(kind) + ": host calls differ; got";
    for (const auto& g : got) text += " [" + g + "]";
    text += "; want";
    for (const auto& w : want) text += " [" + w + "]";
    fail(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const bool hasResponse = (data[0] & 3) != 0;
    const bool transferred = (data[0] & 3) != 1;
    const long status = statusOf(data[1]);
    const bool fromGame = (data[2] & 1) != 0;
    const std::vector<char> body(reinterpret_cast<const char*>(data) + 3, reinterpret_cast<const char*>(data) + size);

    // The pure reader.
    const HighscoreReply reply = readHighscoreReply(hasResponse, transferred, status, body);
    using Kind = HighscoreReply::Kind;
    const Kind expected = !hasResponse || !transferred ? Kind::NetworkError
                          : status == 600             ? Kind::Message
                          : status != 200             ? Kind::Ignored
                          : reply.kind == Kind::Data  ? Kind::Data
                                                      : Kind::Malformed;
    if (reply.kind != expected) fail("a reply of the wrong kind");
    if (reply.kind == Kind::Message && reply.message != std::string(body.begin(), body.end())) fail("the message is not the body");
    if (reply.kind != Kind::Data && (reply.inform || reply.gift || reply.link || reply.rank || reply.version))
        fail("members read from a reply that is not data");

    // The handlers, with what was stored before.
    eng::Settings& store = eng::Settings::instance();
    const std::string giftBefore = DataHolder::gift_url;
    const bool hasGiftBefore = DataHolder::hasGift;
    const std::string informBefore = store.getString(StoredKey::kInform, "<none>");
    const int rankBefore = store.getInt(StoredKey::kRank, -7);
    eng::HttpRequest* request = eng::HttpRequest::create();
    eng::HttpResponse* response =
        hasResponse ? eng::HttpResponse::create(request, transferred, status, body, transferred ? "" : "cut") : nullptr;
    if (hasResponse && !response) fail("no response");
    gametest::RecordingHost& host = gametest::RecordingHost::instance();
    host.takeCalls();
    if (fromGame) SceneGame::onHighscoreSubmit(nullptr, response);
    else menu->onHighscoreSubmit(nullptr, response);
    const std::vector<std::string> calls = host.takeCalls();
    if (host.liveLocalRefs() != 0) fail("local references left");

    std::vector<std::string> want{"showLoading|false"};
    switch (reply.kind) {
        case Kind::NetworkError:
            want.push_back("showToast|Network Error !|true");
            expectCalls(calls, want, "network error");
            break;
        case Kind::Ignored:
            expectCalls(calls, want, "ignored");
            break;
        case Kind::Malformed:
            want.push_back("showToast|Fail with error message !|false");
            expectCalls(calls, want, "malformed");
            break;
        case Kind::Message:
            // The text goes to the host as UTF-16, up to its first zero byte.
            if (calls.size() != 2 || calls[0] != want[0] || calls[1].rfind("showToast|", 0) != 0 ||
                calls[1].size() < 15 || calls[1].compare(calls[1].size() - 5, 5, "|true") != 0)
                expectCalls(calls, {want[0], "showToast|<the body>|true"}, "message");
            break;
        case Kind::Data: {
            if (reply.version > 16) want.push_back("showNotification|" + DataHolder::inform + "|" + STORE_URL);
            if (reply.link && eng::isWebLink(*reply.link)) want.push_back("openHighscore|" + *reply.link);
            // Texts reach the host through UTF-16: compare the number and kind of calls, and the
            // texts only when they are plain ASCII.
            bool ascii = true;
            for (const std::string& w : want)
                for (unsigned char ch : w) ascii = ascii && ch >= 0x20 && ch < 0x7f;
            if (ascii) {
                expectCalls(calls, want, "data");
            } else if (calls.size() != want.size()) {
                expectCalls(calls, want, "data (count)");
            }
            if (store.getInt(StoredKey::kRank, -7) != reply.rank || DataHolder::rank != reply.rank) fail("the rank is not kept");
            const std::string informNow = store.getString(StoredKey::kInform, "<none>");
            if (reply.inform ? informNow != *reply.inform || DataHolder::inform != *reply.inform : informNow != informBefore)
                fail("the message is not kept as sent");
            if (fromGame && reply.gift) {
                const bool wantFlag = reply.gift->empty() ? false : (*reply.gift != giftBefore ? true : hasGiftBefore);
                if (DataHolder::hasGift != wantFlag || DataHolder::gift_url != (reply.gift->empty() ? "" : *reply.gift))
                    fail("the gift is not kept as sent");
            } else if (DataHolder::gift_url != giftBefore || DataHolder::hasGift != hasGiftBefore) {
                fail("the gift changed without a gift in the reply, or on the title screen");
            }
            break;
        }
    }
    if (reply.kind != Kind::Data && store.getInt(StoredKey::kRank, -7) != rankBefore) fail("a reply without data changed the rank");

    // The title screen goes on drawing its (possibly new) texts.
    if (!fromGame) frames(1);
    eng::AutoreleasePool::instance().drain();
    return 0;
}
