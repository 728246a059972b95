// The firefly's pulse and its random flights.
#include "effects/FireFly.h"

#include <cstdlib>
#include <new>

#include "app/ResourceManager.h"
#include "engine/actions/Actions.h"

namespace {

// One control point: x drawn in [x0, x1]; y drawn in [y0, y1], or fixed at y0 when `fixedY`, or,
// for the first point, -(y0 + random 0..49).
struct PointRange {
    // Bounds are inclusive, and each drawn pair needs its low end first, because randomIn divides
    // by the span b - a + 1.
    int x0, x1, y0, y1;
    enum Kind { Drawn, Fixed, BelowEdge } kind = Drawn;
};

// The 0 passed as y1 is never read for this kind.
constexpr PointRange below(int x0, int x1, int depth) { return {x0, x1, depth, 0, PointRange::BelowEdge}; }
// A fixed y takes no number from the draw, so this point uses up one number where the others use
// two.
constexpr PointRange top(int x0, int x1) { return {x0, x1, 1300, 1300, PointRange::Fixed}; }

// A repeated range is drawn afresh each time, giving several nearby but separate control points in
// that area. Adding or removing an entry shifts every later draw of the flight.
const std::vector<PointRange> kPathA = {
    below(490, 589, 50),
    {550, 599, 190, 239}, {550, 599, 190, 239}, {550, 599, 190, 239},
    {400, 449, 300, 399}, {400, 449, 300, 399}, {400, 449, 300, 399},
    {600, 699, 400, 449},
    {100, 199, 400, 449}, {100, 199, 400, 449},
    {600, 649, 650, 699},
    {100, 149, 650, 699},
    {200, 249, 800, 899}, {200, 249, 800, 899},
    {400, 449, 900, 999}, {400, 449, 900, 999},
    top(500, 549),
};

const std::vector<PointRange> kPathB = {
    below(400, 449, 60),
    {290, 339, 120, 169}, {290, 339, 120, 169}, {290, 339, 120, 169},
    {480, 529, 370, 419}, {480, 529, 370, 419}, {480, 529, 370, 419}, {480, 529, 370, 419},
    {400, 499, 520, 569}, {400, 499, 520, 569}, {400, 499, 520, 569}, {400, 499, 520, 569},
    {200, 249, 700, 749}, {200, 249, 700, 749},
    {200, 249, 1130, 1179},
    {400, 499, 1200, 1249}, {400, 499, 1200, 1249},
    top(600, 649),
};

const std::vector<PointRange> kPathC = {
    below(100, 149, 40),
    {200, 299, 500, 549}, {200, 299, 500, 549}, {200, 299, 500, 549}, {200, 299, 500, 549}, {200, 299, 500, 549},
    {500, 549, 600, 699}, {500, 549, 600, 699}, {500, 549, 600, 699}, {500, 549, 600, 699},
    {500, 504, 600, 699},  // the narrow one: a spread of 5
    {500, 549, 600, 699},
    {400, 499, 1000, 1049},
    {600, 699, 1000, 1049}, {600, 699, 1000, 1049}, {600, 699, 1000, 1049},
    {400, 499, 1000, 1049},
    top(500, 549),
};

// random a..b of the game: draw() % (b - a + 1) + a.
int randomIn(const std::function<int()>& draw, int a, int b) { return draw() % (b - a + 1) + a; }

}  // namespace

FireFly* FireFly::create() {
    return eng::createAutoreleased<FireFly>(ResourceManager::getInstance()->getFrame("dot-light", "png"));
}

bool FireFly::init(eng::SpriteFrame* frame) {
    if (!initWithFrame(frame)) return false;
    // The pulse runs on its own, whatever the flights do.
    eng::FadeOut* out = eng::FadeOut::create(4.0);
    // The reverse takes as long as the fade out, so one full pulse lasts 8 seconds.
    eng::TimedAction* back = out ? out->reverse() : nullptr;  // autoreleased, like every create
    runAction(eng::RepeatForever::create(eng::Sequence::create({out, back})));
    // fly() adds only the flight, so the pulse is started once here and does not pile up with each
    // new flight.
    fly();
    return true;
}

FireFly::~FireFly() = default;

// Of the 100 values from 0 to 99, 32 give A, 33 give B and 35 give C.
FireFly::Path FireFly::pathFor(int v) {
    if (v >= 1 && v <= 32) return Path::A;
    if (v >= 33 && v <= 65) return Path::B;
    return Path::C;
}

// The same numbers from `draw` give the same flight, and they must not be negative, or the
// remainder falls below its range. Path A takes 38 draws: 4 before the points, 33 for its 17
// points and 1 for the duration.
FireFly::Flight FireFly::planFlight(const std::function<int()>& draw) {
    Flight f;
    // Tenths from 0.0 to 0.9: a draw of 47 leaves 7 and gives 0.7.
    f.scale = static_cast<float>(randomIn(draw, 0, 9)) / 10.0f;
    f.path = pathFor(draw() % 100);
    const float x = static_cast<float>(randomIn(draw, 0, 767));
    const float y = static_cast<float>(-(50 + randomIn(draw, 0, 49)));
    f.start = {x, y};
    const std::vector<PointRange>& ranges = f.path == Path::A ? kPathA : f.path == Path::B ? kPathB : kPathC;
    // Room for the longest tables, B and C with 18 points each, without regrowing.
    f.points.reserve(20);
    for (const PointRange& p : ranges) {
        // x and y are drawn in separate statements, since C++ leaves the order of draws inside one
        // argument list open.
        const float px = static_cast<float>(randomIn(draw, p.x0, p.x1));
        float py = 0;
        switch (p.kind) {
            case PointRange::Drawn: py = static_cast<float>(randomIn(draw, p.y0, p.y1)); break;
            case PointRange::Fixed: py = static_cast<float>(p.y0); break;
            // With y0 50, a draw of 149 leaves 49 and puts the point at -99.
            case PointRange::BelowEdge: py = static_cast<float>(-(p.y0 + randomIn(draw, 0, 49))); break;
        }
        f.points.emplace_back(px, py);
    }
    f.duration = static_cast<float>(20 + randomIn(draw, 0, 9));
    return f;
}

void FireFly::fly() {
    const Flight f = planFlight([] { return std::rand(); });
    setScale(f.scale);
    setPosition(f.start);
    // The callback runs after the spline ends, so each fly() returns at once and the flights
    // follow one another without nesting.
    runAction(eng::Sequence::create({
        eng::SplineMove::create(f.duration, f.points),
        eng::CallBack::create([this] { fly(); }),
    }));
}
