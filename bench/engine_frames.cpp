// Frame benchmark: the engine's own cost per frame, and whole frames against raw SDL drawing.
//
// For 100, 500 and 2000 sprites of one sheet, each moving, turning and fading for ever:
//   own     the engine's frame without rasterising (scheduler, actions, transforms, batches),
//           the renderer in count-only mode;
//   engine  a whole frame drawn offscreen at 768 × 1280 (and in a window when there is a display);
//   floor   the same quads in the same states handed to SDL_RenderGeometry in one call, with
//           nothing around it, on the same renderer.
// Then a long run of 500 sprites: the own cost per sprite and the allocations per frame in the first
// frames of a scene and again after many thousand frames of the same scene, side by side, so that
// a cost that creeps up over a long session shows.
// Medians of several runs. The last line is the offscreen ratio at 500 sprites.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/actions/Actions.h"
#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/drawing/Renderer.h"
#include "engine/platform/WindowView.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/resources/SpriteFrame.h"
#include "engine/resources/Texture.h"

// Every operator new of this program is counted, so a frame that allocates shows in the long run.
// Only this benchmark replaces them; the engine and the game use the library's.
namespace {
std::atomic<unsigned long long> gNews{0};

void* countedNew(std::size_t size) {
    gNews.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

// Kept out of line: inlined, GCC would pair the free() with the library's new and warn.
[[gnu::noinline]] void countedDelete(void* p) noexcept { std::free(p); }
}  // namespace

void* operator new(std::size_t size) {
    if (void* p = countedNew(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = countedNew(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return countedNew(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return countedNew(size); }
void operator delete(void* p) noexcept { countedDelete(p); }
void operator delete[](void* p) noexcept { countedDelete(p); }
void operator delete(void* p, std::size_t) noexcept { countedDelete(p); }
void operator delete[](void* p, std::size_t) noexcept { countedDelete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { countedDelete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { countedDelete(p); }

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSheet = 512, kFrame = 70, kFrames = 6;
constexpr double kDt = 1.0 / 60.0;

double micros(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::micro>(b - a).count(); }

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A small generator of our own; the engine must never touch rand().
struct Lcg {
    unsigned long long s = 12345;
    float next() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<float>((s >> 40) & 0xFFFFFF) / static_cast<float>(0x1000000);
    }
};

// A 512 × 512 sheet with six 70 × 70 discs of soft, alpha-blended edges.
SDL_Surface* makeSheet() {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kSheet, kSheet, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, 0);
    const Uint8 colours[kFrames][3] = {{90, 200, 90}, {240, 210, 60}, {230, 70, 70}, {70, 120, 230}, {60, 210, 220}, {230, 230, 230}};
    for (int f = 0; f < kFrames; ++f) {
        const int ox = (f % 4) * (kFrame + 2), oy = (f / 4) * (kFrame + 2);
        for (int y = 0; y < kFrame; ++y) {
            for (int x = 0; x < kFrame; ++x) {
                const float dx = static_cast<float>(x) - 34.5f, dy = static_cast<float>(y) - 34.5f;
                const float d = std::sqrt(dx * dx + dy * dy);
                const float a = std::clamp(34.0f - d, 0.0f, 1.0f);
                auto* row = static_cast<Uint32*>(s->pixels) + (oy + y) * (s->pitch / 4);
                row[ox + x] = SDL_MapRGBA(s->format, colours[f][0], colours[f][1], colours[f][2], static_cast<Uint8>(a * 255));
            }
        }
    }
    return s;
}

struct World {
    eng::RefPtr<eng::Texture> sheet;
    std::vector<eng::RefPtr<eng::SpriteFrame>> frames;
    std::vector<eng::Sprite*> sprites;  // owned by the running scene
};

// A fresh scene of n sprites, each moving, turning and fading for ever.
void buildScene(World& w, int n) {
    eng::Director& director = eng::Director::instance();
    director.reset();
    eng::Scene* scene = eng::Scene::create();
    director.runScene(scene);
    w.sprites.clear();
    Lcg rng;
    for (int i = 0; i < n; ++i) {
        eng::Sprite* s = eng::Sprite::createWithFrame(w.frames[static_cast<std::size_t>(i % kFrames)].get());
        s->setPosition(40 + rng.next() * 688, 40 + rng.next() * 1200);
        const eng::Vec2 d(rng.next() * 120 - 60, rng.next() * 120 - 60);
        const double t = 0.8 + rng.next();
        s->runAction(eng::RepeatForever::create(
            eng::Sequence::create({eng::MoveBy::create(t, d), eng::MoveBy::create(t, d * -1.0f)})));
        s->runAction(eng::RepeatForever::create(eng::RotateBy::create(1.5 + rng.next(), 360)));
        s->runAction(eng::RepeatForever::create(
            eng::Sequence::create({eng::FadeTo::create(t, 90), eng::FadeTo::create(t, 255)})));
        scene->addChild(s);
        w.sprites.push_back(s);
    }
    // Settle: the actions start in the first frame.
    for (int i = 0; i < 3; ++i) director.stepFrame(kDt);
}

// The quads the engine draws, worked out from the sprites' states: the floor's input.
void floorVertices(const World& w, std::vector<SDL_Vertex>& vertices, std::vector<int>& indices) {
    eng::Director& director = eng::Director::instance();
    const eng::Rect vp = director.viewportInPixels();
    const float scale = director.pixelsPerUnit();
    const float height = director.designSize().height;
    vertices.clear();
    indices.clear();
    for (const eng::Sprite* s : w.sprites) {
        const eng::SpriteFrame* f = s->frame();
        const eng::Transform t = s->nodeToWorld();
        const eng::Rect& r = f->rect();
        const eng::Vec2 corners[4] = {{0, 0}, {r.size.width, 0}, {r.size.width, r.size.height}, {0, r.size.height}};
        const float u0 = r.minX() / kSheet, u1 = r.maxX() / kSheet, v0 = r.minY() / kSheet, v1 = r.maxY() / kSheet;
        const SDL_FPoint uv[4] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
        const Uint8 a = s->displayedOpacity();
        const int base = static_cast<int>(vertices.size());
        for (int i = 0; i < 4; ++i) {
            const eng::Vec2 p = t.apply(corners[i]);
            SDL_Vertex v;
            v.position = {vp.minX() + p.x * scale, vp.minY() + (height - p.y) * scale};
            v.color = {255, 255, 255, a};
            v.tex_coord = uv[i];
            vertices.push_back(v);
        }
        for (int k : {0, 1, 2, 0, 2, 3}) indices.push_back(base + k);
    }
}

struct PairResult {
    double engine = 0, floor = 0;
    double ratio() const { return floor > 0 ? engine / floor : 0; }
};

// Whole frames on the view's renderer: the engine's stepFrame against the raw geometry call.
PairResult measurePair(World& w, eng::View& view, int frames, int runs, bool present) {
    eng::Director& director = eng::Director::instance();
    SDL_Renderer* sdl = view.sdlRenderer();
    std::vector<double> engineRuns, floorRuns;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    for (int run = 0; run < runs; ++run) {
        std::vector<double> engineFrames, floorFrames;
        for (int f = 0; f < frames; ++f) {
            auto a = Clock::now();
            director.stepFrame(kDt);  // presents through the view
            SDL_RenderFlush(sdl);
            auto b = Clock::now();
            engineFrames.push_back(micros(a, b));

            floorVertices(w, vertices, indices);
            a = Clock::now();
            SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
            SDL_RenderClear(sdl);
            SDL_SetTextureBlendMode(view.renderer().upload(w.sheet.get()), SDL_BLENDMODE_BLEND);
            SDL_RenderGeometry(sdl, view.renderer().upload(w.sheet.get()), vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                               static_cast<int>(indices.size()));
            if (present) SDL_RenderPresent(sdl);
            SDL_RenderFlush(sdl);
            b = Clock::now();
            floorFrames.push_back(micros(a, b));
        }
        engineRuns.push_back(median(engineFrames));
        floorRuns.push_back(median(floorFrames));
    }
    return {median(engineRuns), median(floorRuns)};
}

// The engine's own frame: everything of stepFrame, with batches built but never rasterised.
double measureOwn(eng::View& view, int frames, int runs) {
    eng::Director& director = eng::Director::instance();
    view.renderer().setCountOnly(true);
    std::vector<double> perRun;
    for (int run = 0; run < runs; ++run) {
        const auto a = Clock::now();
        for (int f = 0; f < frames; ++f) director.stepFrame(kDt);
        perRun.push_back(micros(a, Clock::now()) / frames);
    }
    view.renderer().setCountOnly(false);
    return median(perRun);
}

// The own cost and the allocations of one stretch of frames, count-only.
struct Stretch {
    double nsPerSprite = 0;
    double newsPerFrame = 0;
};

Stretch measureStretch(eng::View& view, int n, int frames, int runs) {
    eng::Director& director = eng::Director::instance();
    view.renderer().setCountOnly(true);
    std::vector<double> perRun;
    unsigned long long news = 0;  // counted over the frames only, not this function's own vector
    for (int run = 0; run < runs; ++run) {
        const unsigned long long newsBefore = gNews.load(std::memory_order_relaxed);
        const auto a = Clock::now();
        for (int f = 0; f < frames; ++f) director.stepFrame(kDt);
        const auto b = Clock::now();
        news += gNews.load(std::memory_order_relaxed) - newsBefore;
        perRun.push_back(micros(a, b) * 1000 / frames / n);
    }
    view.renderer().setCountOnly(false);
    return {median(perRun), static_cast<double>(news) / (frames * runs)};
}

// A long session of one scene: the first frames against the same number after `skip` frames.
struct LongRun {
    int n = 0, skip = 0, frames = 0;
    Stretch early, late;
};

LongRun measureLongRun(World& w, eng::View& view, int n, int skip) {
    LongRun r;
    r.n = n;
    r.skip = skip;
    r.frames = 300;
    buildScene(w, n);
    r.early = measureStretch(view, n, r.frames / 5, 5);
    view.renderer().setCountOnly(true);
    eng::Director& director = eng::Director::instance();
    for (int f = 0; f < skip; ++f) director.stepFrame(kDt);
    view.renderer().setCountOnly(false);
    r.late = measureStretch(view, n, r.frames / 5, 5);
    return r;
}

// Frames per run so that a run stays short however slow the renderer is.
int framesFor(int n, int base) { return std::max(4, base * 100 / std::max(n, 100)); }

World makeWorld() {
    World w;
    w.sheet = eng::RefPtr<eng::Texture>(eng::Texture::createFromSurface(makeSheet(), "bench-sheet"));
    for (int f = 0; f < kFrames; ++f) {
        const eng::Rect r(static_cast<float>((f % 4) * (kFrame + 2)), static_cast<float>((f / 4) * (kFrame + 2)), kFrame, kFrame);
        w.frames.emplace_back(eng::SpriteFrame::create(w.sheet.get(), r, false, {}, eng::Size(kFrame, kFrame)));
    }
    return w;
}

}  // namespace

int main() {
    // Without a display only the offscreen half runs: SDL's offscreen driver, rather than its
    // search through the window systems (whose libraries print their own failures).
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(x11 && *x11) && !(wayland && *wayland)) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (!eng::initVideo()) return 1;
    eng::Director& director = eng::Director::instance();
    director.setDesignResolution(768, 1280);
    director.setFrameInterval(kDt);
    const int counts[] = {100, 500, 2000};

    struct Row { int n; double own; PairResult off, win; bool hasWindow = false; };
    std::vector<Row> rows;
    LongRun longRun;

    {
        auto view = eng::OffscreenView::create(768, 1280);
        if (!view) return 1;
        director.setView(view.get());
        World w = makeWorld();
        for (int n : counts) {
            buildScene(w, n);
            Row row;
            row.n = n;
            row.own = measureOwn(*view, std::max(20, 60000 / n), 5);
            row.off = measurePair(w, *view, framesFor(n, 12), 3, false);
            rows.push_back(row);
        }
        longRun = measureLongRun(w, *view, 500, 20000);
        director.reset();
        w = World();
        director.setView(nullptr);
    }

    const char* display = std::getenv("DISPLAY");
    if (display && *display) {
        auto window = eng::WindowView::create("engine_frames", 768, 1280);
        if (window) {
            director.setView(window.get());
            World w = makeWorld();
            for (Row& row : rows) {
                buildScene(w, row.n);
                row.win = measurePair(w, *window, framesFor(row.n, 30), 3, true);
                row.hasWindow = true;
            }
            director.reset();
            w = World();
            director.setView(nullptr);
        }
    }

    std::printf("Frame cost, median µs per frame (%s)\n", "768 x 1280, sprites 70 x 70, each moving, turning and fading");
    std::printf("%8s | %10s %8s | %12s %12s %6s | %12s %12s %6s\n", "sprites", "own µs", "ns/spr", "offscr eng",
                "offscr floor", "R", "window eng", "window floor", "R");
    for (const Row& r : rows) {
        std::printf("%8d | %10.1f %8.0f | %12.0f %12.0f %6.2f |", r.n, r.own, r.own * 1000 / r.n, r.off.engine, r.off.floor,
                    r.off.ratio());
        if (r.hasWindow) {
            std::printf(" %12.0f %12.0f %6.2f\n", r.win.engine, r.win.floor, r.win.ratio());
        } else {
            std::printf(" %12s %12s %6s\n", "-", "-", "-");
        }
    }
    std::printf("offscreen: SDL software renderer; turned quads drawn by the engine as single turned copies\n");
    if (!(display && *display)) std::printf("window: skipped, no DISPLAY\n");
    std::printf("\nLong run, %d sprites, count-only, %d frames each (%s)\n", longRun.n, longRun.frames,
                "median of 5 stretches");
    std::printf("%22s | %8s %10s\n", "", "ns/spr", "news/frame");
    std::printf("%22s | %8.0f %10.2f\n", "first frames", longRun.early.nsPerSprite, longRun.early.newsPerFrame);
    char after[32];
    std::snprintf(after, sizeof after, "after %d frames", longRun.skip);
    std::printf("%22s | %8.0f %10.2f\n", after, longRun.late.nsPerSprite, longRun.late.newsPerFrame);
    for (const Row& r : rows) {
        if (r.n == 500) std::printf("engine/floor at 500 sprites: %.2f\n", r.off.ratio());
    }
    eng::AutoreleasePool::instance().drain();
    return 0;
}
