// Soak: a bot plays many levels of the real game offscreen on the virtual clock, from the loading
// screen on, with the real assets: on the board it taps the first block that has a neighbour of
// its colour, at each level's end it presses next (won) or replay (failed); now and then it leaves
// a level through the pause panel and continues it from the title screen, or goes back to the
// title screen from the end panel. Every 100 levels it prints the resident memory, the live nodes,
// the textures and the autorelease pool, which must stay flat.
//
// Usage: quillory_soak [levels (default 1000)] [asset folder]
// Exits 1 when the bot gets stuck (a level that neither goes on nor ends).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <typeinfo>

#include "app/AppShell.h"
#include "core/BoardModel.h"
#include "core/DataHolder.h"
#include "core/SceneGame.h"
#include "engine/base/Files.h"
#include "engine/base/MainQueue.h"
#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/drawing/View.h"
#include "engine/input/Input.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "engine/resources/Texture.h"
#include "engine/settings/Settings.h"
#include "scenes/SceneMenu.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;

long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

eng::Director& director() { return eng::Director::instance(); }

long framesRun = 0;

void frame() {
    director().stepFrame(kFrame);
    ++framesRun;
}

void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
}

template <class Layer>
Layer* shown() {
    eng::Scene* scene = director().runningScene();
    if (!scene || scene->childCount() != 1) return nullptr;
    return dynamic_cast<Layer*>(static_cast<eng::Node*>(scene->children().front()));
}

// Frames until `done` holds; false after `limit` frames. Real time passes too (a few µs a frame),
// for the picture loader's thread.
template <class Pred>
bool until(Pred done, int limit) {
    for (int i = 0; i < limit; ++i) {
        if (done()) return true;
        frame();
    }
    return done();
}

void touch(eng::Vec2 p) {
    director().input().touchBegan(1, p);
    director().input().touchEnded(1, p);
}

// Where a finger touches a cell: the game shifts a touch by (-5, -212) into the board's panel.
eng::Vec2 cellPoint(int c, int r) { return {BoardModel::centreX(c) + 5.0f, BoardModel::centreY(r) + 212.0f}; }

constexpr eng::Vec2 kPlay{384.0f, 500.0f};
constexpr eng::Vec2 kPause{708.0f, 1215.0f};
constexpr eng::Vec2 kPanelLeft{224.0f, 410.0f};   // back (pause, won, failed)
constexpr eng::Vec2 kPanelRight{544.0f, 410.0f};  // resume, next, replay

struct Totals {
    int levels = 0, won = 0, failed = 0, taps = 0, saves = 0, menus = 0;
};

[[noreturn]] void stuck(const char* what) {
    std::fprintf(stderr, "soak: stuck: %s (after %ld frames, level %d)\n", what, framesRun, DataHolder::level);
    std::exit(1);
}

// From the title screen into a game whose board takes taps.
SceneGame* play() {
    if (!until([] { return shown<SceneMenu>() != nullptr; }, 600)) stuck("no title screen");
    frames(90);  // the buttons move in
    touch(kPlay);
    SceneGame* game = nullptr;
    if (!until([&] { return (game = shown<SceneGame>()) != nullptr; }, 120)) stuck("play opens no game");
    return game;
}

}  // namespace

int main(int argc, char** argv) {
    const int levels = argc > 1 ? std::atoi(argv[1]) : 1000;
    const std::string assets = argc > 2 ? argv[2] : QUILLORY_ASSET_DIR;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    eng::Files::setAssetRoot(assets);

    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("quillory-soak-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data);
    if (!eng::Settings::instance().open((data / "settings.db").string())) return 1;
    if (!eng::initVideo()) return 1;
    auto view = eng::OffscreenView::create(768, 1280);
    if (!view) return 1;
    director().setView(view.get());

    // Every level gets its own board: the game seeds rand() with the clock, which stands still here.
    static std::time_t seed = 20260101;
    SceneGame::seedClock = [] { return ++seed; };

    AppShell* app = appInit(nullptr);
    app->start();
    // The loading screen waits for the picture loader's thread: give it real time.
    for (int i = 0; i < 20000 && !shown<SceneMenu>(); ++i) {
        frame();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Drawing every frame in software costs tens of ms; one frame of each level is drawn.
    director().setView(nullptr);

    const auto started = std::chrono::steady_clock::now();
    std::printf("%8s %8s %6s %6s %10s %10s %9s %6s %10s\n", "levels", "frames", "won", "failed", "rss_kib",
                "live_nodes", "textures", "pool", "real_s");
    // The figures at the first report after level 0 and at the last: the baseline and the end.
    long firstRss = -1, firstNodes = -1, lastRss = 0, lastNodes = 0;
    std::size_t firstTextures = 0, lastTextures = 0;
    auto report = [&](const Totals& t) {
        const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (t.levels > 0) {
            lastRss = residentKiB();
            lastNodes = eng::Node::liveCount();
            lastTextures = eng::TextureCache::instance().size();
            if (firstRss < 0) {
                firstRss = lastRss;
                firstNodes = lastNodes;
                firstTextures = lastTextures;
            }
        }
        std::printf("%8d %8ld %6d %6d %10ld %10ld %9zu %6zu %10.1f\n", t.levels, framesRun, t.won, t.failed,
                    residentKiB(), eng::Node::liveCount(), eng::TextureCache::instance().size(),
                    eng::AutoreleasePool::instance().size(), real);
        std::fflush(stdout);
    };

    Totals t;
    report(t);
    SceneGame* game = play();
    std::srand(7);  // the bot's own choices (the game reseeds for its boards)
    while (t.levels < levels) {
        // Wait for the board to take taps (the entrance and the level banner).
        if (!until([&] { return game->turn.mayStartTurn(); }, 600)) stuck("the board never takes taps");
        // One drawn frame a level, so that drawing runs too.
        director().setView(view.get());
        frame();
        director().setView(nullptr);

        bool leftThroughPause = false;
        int turns = 0;
        while (game->turn.phase() != TurnPhase::LevelOver) {
            if (++turns > 120) stuck("a level of more than 120 turns");
            // Now and then the player leaves through the pause panel and continues from the title
            // screen: the saved board comes back.
            if (turns == 3 && t.levels % 7 == 3 && !leftThroughPause) {
                touch(kPause);
                frames(45);
                touch(kPanelLeft);
                ++t.saves;
                ++t.menus;
                game = play();
                leftThroughPause = true;
                if (!until([&] { return game->turn.mayStartTurn(); }, 600)) stuck("a continued board never takes taps");
                continue;
            }
            int tapped = -1;
            for (int c = 0; c < BoardModel::kColumns && tapped < 0; ++c)
                for (int r = 0; r < BoardModel::kRows && tapped < 0; ++r) {
                    const int ty = game->board.block(c, r).type;
                    if (ty == 0) continue;
                    const int near[4][2] = {{c, r + 1}, {c, r - 1}, {c + 1, r}, {c - 1, r}};
                    for (const auto& n : near)
                        if (BoardModel::onBoard(n[0], n[1]) && game->board.block(n[0], n[1]).type == ty)
                            tapped = BoardModel::index(c, r);
                }
            if (tapped < 0) stuck("the board takes taps but has no move");
            touch(cellPoint(tapped / BoardModel::kRows, tapped % BoardModel::kRows));
            ++t.taps;
            if (game->turn.phase() != TurnPhase::Turn) stuck("a tap on a block with a neighbour starts no turn");
            if (!until([&] { return game->turn.phase() != TurnPhase::Turn; }, 120)) stuck("a turn that never ends");
        }
        // The level's end: the panel opens 1.0 s later and slides in for 0.5 s.
        if (!until([&] { return game->turn.dialog().has_value(); }, 180)) stuck("no panel at the level's end");
        const bool won = *game->turn.dialog() == DialogKind::Win;
        ++t.levels;
        won ? ++t.won : ++t.failed;
        frames(40);
        if (t.levels % 10 == 0) {
            touch(kPanelLeft);  // back to the title screen, then play again
            ++t.menus;
            game = play();
        } else {
            SceneGame* old = game;
            touch(kPanelRight);  // next or replay
            if (!until([&] { return (game = shown<SceneGame>()) != nullptr && game != old; }, 120))
                stuck("next / replay opens no game");
        }
        if (t.levels % 100 == 0) report(t);
    }
    std::printf("levels %d (won %d, failed %d), taps %d, saves continued %d, title screens %d\n", t.levels, t.won,
                t.failed, t.taps, t.saves, t.menus);
    // Flat: the same nodes and textures at the same moment of a level, and resident memory within
    // a few MiB of where it stood after the first hundred levels (allocator slack).
    const long growth = lastRss - firstRss;
    const bool flat = firstRss >= 0 && lastNodes == firstNodes && lastTextures == firstTextures && growth < 4096;
    std::printf("from the first report to the last: resident %+ld KiB, live nodes %ld -> %ld, textures %zu -> %zu: %s\n",
                growth, firstNodes, lastNodes, firstTextures, lastTextures, flat ? "flat" : "GROWING");

    app->shutdown();
    director().setView(nullptr);
    view.reset();
    std::error_code ignored;
    std::filesystem::remove_all(data, ignored);
    return flat ? 0 : 1;
}
