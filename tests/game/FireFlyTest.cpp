// Firefly lights: the order and ranges of their random draws, the flight and the pulse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "effects/FireFly.h"
#include "engine/actions/Actions.h"
#include "game/support/GameFixture.h"

namespace {

using Path = FireFly::Path;

// The paths as the game describes them, written out again here so the test does not lean on
// the code's own table: x range, y range, and how y comes about.
enum class Y { Drawn, Fixed, Below };
struct Range {
    int x0, x1, y0, y1;
    Y y = Y::Drawn;
};

std::vector<Range> expand(std::initializer_list<std::pair<int, Range>> runs) {
    std::vector<Range> out;
    for (const auto& [count, r] : runs)
        for (int i = 0; i < count; ++i) out.push_back(r);
    return out;
}

const std::vector<Range> kA = expand({{1, {490, 589, 50, 0, Y::Below}}, {3, {550, 599, 190, 239}}, {3, {400, 449, 300, 399}},
                                      {1, {600, 699, 400, 449}},      {2, {100, 199, 400, 449}}, {1, {600, 649, 650, 699}},
                                      {1, {100, 149, 650, 699}},      {2, {200, 249, 800, 899}}, {2, {400, 449, 900, 999}},
                                      {1, {500, 549, 1300, 1300, Y::Fixed}}});
const std::vector<Range> kB = expand({{1, {400, 449, 60, 0, Y::Below}}, {3, {290, 339, 120, 169}}, {4, {480, 529, 370, 419}},
                                      {4, {400, 499, 520, 569}},      {2, {200, 249, 700, 749}}, {1, {200, 249, 1130, 1179}},
                                      {2, {400, 499, 1200, 1249}},    {1, {600, 649, 1300, 1300, Y::Fixed}}});
const std::vector<Range> kC = expand({{1, {100, 149, 40, 0, Y::Below}}, {5, {200, 299, 500, 549}}, {4, {500, 549, 600, 699}},
                                      {1, {500, 504, 600, 699}},      {1, {500, 549, 600, 699}}, {1, {400, 499, 1000, 1049}},
                                      {3, {600, 699, 1000, 1049}},    {1, {400, 499, 1000, 1049}},
                                      {1, {500, 549, 1300, 1300, Y::Fixed}}});

// The flight computed here from the same generator: the oracle.
struct Expected {
    float scale;
    Path path;
    eng::Vec2 start;
    std::vector<eng::Vec2> points;
    float duration;
    int draws;
};

Expected expectedFlight(const std::function<int()>& next) {
    int draws = 0;
    auto draw = [&] {
        ++draws;
        return next();
    };
    auto random = [&](int a, int b) { return draw() % (b - a + 1) + a; };
    Expected e;
    e.scale = static_cast<float>(random(0, 9)) / 10.0f;
    const int v = draw() % 100;
    e.path = (v >= 1 && v <= 32) ? Path::A : (v >= 33 && v <= 65) ? Path::B : Path::C;
    const float x = static_cast<float>(random(0, 767));
    const float y = static_cast<float>(-(50 + random(0, 49)));
    e.start = {x, y};
    const std::vector<Range>& table = e.path == Path::A ? kA : e.path == Path::B ? kB : kC;
    for (const Range& r : table) {
        const float px = static_cast<float>(random(r.x0, r.x1));
        float py = 0;
        if (r.y == Y::Drawn) py = static_cast<float>(random(r.y0, r.y1));
        else if (r.y == Y::Fixed) py = static_cast<float>(r.y0);
        else py = static_cast<float>(-(r.y0 + random(0, 49)));
        e.points.emplace_back(px, py);
    }
    e.duration = static_cast<float>(20 + random(0, 9));
    e.draws = draws;
    return e;
}

void expectSame(const FireFly::Flight& f, const Expected& e) {
    EXPECT_FLOAT_EQ(f.scale, e.scale);
    EXPECT_EQ(f.path, e.path);
    EXPECT_EQ(f.start, e.start);
    EXPECT_EQ(f.points, e.points);
    EXPECT_FLOAT_EQ(f.duration, e.duration);
}

TEST(FireFlyFlight, AGeneratorThatAlwaysGivesZeroFliesPathCAtTheLowerBounds) {
    int draws = 0;
    const FireFly::Flight f = FireFly::planFlight([&] {
        ++draws;
        return 0;
    });
    EXPECT_FLOAT_EQ(f.scale, 0.0f);
    EXPECT_EQ(f.path, Path::C);
    EXPECT_EQ(f.start, eng::Vec2(0, -50));
    const std::vector<eng::Vec2> lower = {
        {100, -40},  {200, 500},  {200, 500},  {200, 500},  {200, 500},  {200, 500},
        {500, 600},  {500, 600},  {500, 600},  {500, 600},  {500, 600},  {500, 600},
        {400, 1000}, {600, 1000}, {600, 1000}, {600, 1000}, {400, 1000}, {500, 1300},
    };
    EXPECT_EQ(f.points, lower);
    EXPECT_FLOAT_EQ(f.duration, 20.0f);
    // scale, path, start x and y, 18 x, 17 y (the last y is fixed), duration
    EXPECT_EQ(draws, 1 + 1 + 2 + 18 + 17 + 1);
}

struct ThresholdCase {
    int v;
    Path path;
    std::size_t points;
};

TEST(FireFlyFlight, PathChoiceThresholds) {
    const std::vector<ThresholdCase> table = {
        {0, Path::C, 18},  {1, Path::A, 17},  {32, Path::A, 17}, {33, Path::B, 18},  {65, Path::B, 18},
        {66, Path::C, 18}, {99, Path::C, 18}, {100, Path::C, 18}, {132, Path::A, 17}, {165, Path::B, 18},
    };
    for (const ThresholdCase& k : table) {
        int n = 0;
        // The first draw is the scale, the second the path choice.
        const FireFly::Flight f = FireFly::planFlight([&] { return n++ == 1 ? k.v : 0; });
        EXPECT_EQ(f.path, k.path) << k.v;
        EXPECT_EQ(f.points.size(), k.points) << k.v;
        EXPECT_EQ(FireFly::pathFor(k.v % 100), k.path) << k.v;
        // At the lower bounds each path ends at its own top point.
        const eng::Vec2 end = k.path == Path::B ? eng::Vec2(600, 1300) : eng::Vec2(500, 1300);
        EXPECT_EQ(f.points.back(), end) << k.v;
    }
}

TEST(FireFlyFlight, SeededDrawsMatchTheSameRandSequenceInTheStatedOrder) {
    int seen[3] = {0, 0, 0};
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::srand(seed);
        const FireFly::Flight f = FireFly::planFlight([] { return std::rand(); });
        const int after = std::rand();
        std::srand(seed);
        const Expected e = expectedFlight([] { return std::rand(); });
        SCOPED_TRACE("seed " + std::to_string(seed));
        expectSame(f, e);
        // Exactly as many numbers were drawn: the next one is the same on both sides.
        EXPECT_EQ(after, std::rand());
        EXPECT_EQ(e.draws, e.path == Path::A ? 38 : 40);
        ++seen[static_cast<int>(f.path)];
    }
    for (int p = 0; p < 3; ++p) EXPECT_GT(seen[p], 0) << "every path is flown by some seed";
}

TEST(FireFlyFlight, EveryCoordinateStaysInItsRange) {
    std::srand(4242);
    for (int flight = 0; flight < 3000; ++flight) {
        const FireFly::Flight f = FireFly::planFlight([] { return std::rand(); });
        const std::vector<Range>& table = f.path == Path::A ? kA : f.path == Path::B ? kB : kC;
        ASSERT_EQ(f.points.size(), table.size());
        EXPECT_GE(f.start.x, 0);
        EXPECT_LE(f.start.x, 767);
        EXPECT_GE(f.start.y, -99);
        EXPECT_LE(f.start.y, -50);
        EXPECT_GE(f.duration, 20);
        EXPECT_LE(f.duration, 29);
        const int scaleTenths = static_cast<int>(f.scale * 10.0f + 0.5f);
        EXPECT_GE(scaleTenths, 0);
        EXPECT_LE(scaleTenths, 9);
        for (std::size_t i = 0; i < table.size(); ++i) {
            const Range& r = table[i];
            const eng::Vec2 p = f.points[i];
            EXPECT_GE(p.x, r.x0);
            EXPECT_LE(p.x, r.x1);
            if (r.y == Y::Below) {
                EXPECT_LE(p.y, -r.y0);
                EXPECT_GE(p.y, -(r.y0 + 49));
            } else {
                EXPECT_GE(p.y, r.y0);
                EXPECT_LE(p.y, r.y1);
            }
        }
        if (f.path == Path::C) {
            EXPECT_LE(f.points[10].x, 504);
        }
        EXPECT_EQ(f.points.back().y, 1300);
        if (::testing::Test::HasFailure()) break;
    }
}

class FireFlyScene : public gametest::EngineTest {};

TEST_F(FireFlyScene, CreateStartsThePulseAndTheFirstFlightFromRand) {
    eng::Scene* scene = eng::Scene::create();
    std::srand(777);
    const FireFly::Flight first = FireFly::planFlight([] { return std::rand(); });
    const FireFly::Flight second = FireFly::planFlight([] { return std::rand(); });
    std::srand(777);
    FireFly* fly = FireFly::create();
    ASSERT_NE(fly, nullptr);
    EXPECT_TRUE(fly->showsFrame(frame("dot-light")));
    EXPECT_FLOAT_EQ(fly->scale(), first.scale);
    EXPECT_EQ(fly->position(), first.start);
    EXPECT_EQ(fly->runningActionCount(), 2u);  // the pulse and the flight
    scene->addChild(fly);
    eng::Director::instance().runScene(scene);

    // Ten seconds into the flight the firefly is where the spline through its points puts it.
    advance(10.0);
    eng::SplineMove* reference = eng::SplineMove::create(first.duration, first.points);
    const eng::Vec2 expected = reference->pointAt(static_cast<float>(10.0 / first.duration));
    EXPECT_NEAR(fly->position().x, expected.x, 0.05);
    EXPECT_NEAR(fly->position().y, expected.y, 0.05);
    // The pulse: out over 4 s, back in over 4 s, so at 10 s it is halfway out again.
    EXPECT_NEAR(fly->opacity(), 128, 1);

    // When the flight ends the next one starts at once, with its own scale and path.
    advance(first.duration - 10.0 + 2 * gametest::kFrame);
    EXPECT_FLOAT_EQ(fly->scale(), second.scale);
    EXPECT_NEAR(fly->position().y, second.points.front().y, 30.0);
    EXPECT_EQ(fly->runningActionCount(), 2u);
}

}  // namespace
