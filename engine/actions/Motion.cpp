// Actions that move, jump, scale and turn a node, and the spline move.
#include <algorithm>
#include <cmath>

#include "engine/actions/Actions.h"
#include "engine/nodes/Node.h"

namespace eng {

namespace {

// With floats, a + (b - a) need not equal b exactly, which is why the updates below use the end
// value itself when t is 1.
Vec2 lerp(Vec2 a, Vec2 b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
float lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

// --- MoveTo ---

MoveTo* MoveTo::create(double duration, Vec2 to) { return createAutoreleased<MoveTo>(duration, to); }

bool MoveTo::init(double duration, Vec2 to) {
    to_ = to;
    return initDuration(duration);
}

void MoveTo::start(Node* target) {
    TimedAction::start(target);
    // Read at start and not at creation, so a move inside a Sequence sets out from where the
    // previous child left the node.
    if (target) from_ = target->position();
}

void MoveTo::update(float t) {
    if (target_) target_->setPosition(t == 1.0f ? to_ : lerp(from_, to_, t));
}

Action* MoveTo::clone() const { return create(duration_, to_); }

// --- MoveBy ---

MoveBy* MoveBy::create(double duration, Vec2 delta) { return createAutoreleased<MoveBy>(duration, delta); }

bool MoveBy::init(double duration, Vec2 delta) {
    delta_ = delta;
    return initDuration(duration);
}

void MoveBy::start(Node* target) {
    TimedAction::start(target);
    if (target) moved_.start(target->position());
}

void MoveBy::update(float t) {
    // Passes the node's present position and the whole change due by now, not the change of this
    // frame: a delta of (100, 0) at t = 0.25 gives (25, 0).
    if (target_) target_->setPosition(moved_.next(target_->position(), t == 1.0f ? delta_ : delta_ * t));
}

Action* MoveBy::clone() const { return create(duration_, delta_); }

// Same time, opposite way: a delta of (30, -10) becomes (-30, 10).
TimedAction* MoveBy::reverse() const { return create(duration_, delta_ * -1.0f); }

// --- JumpBy ---

JumpBy* JumpBy::create(double duration, Vec2 delta, float height, int jumps) {
    return createAutoreleased<JumpBy>(duration, delta, height, jumps);
}

bool JumpBy::init(double duration, Vec2 delta, float height, int jumps) {
    // Zero jumps are allowed: the hop fraction in update() is then 0 throughout, which leaves a
    // straight move.
    if (jumps < 0 || !std::isfinite(height)) return false;
    delta_ = delta;
    height_ = height;
    jumps_ = jumps;
    return initDuration(duration);
}

void JumpBy::start(Node* target) {
    TimedAction::start(target);
    if (target) moved_.start(target->position());
}

void JumpBy::update(float t) {
    if (!target_) return;
    Vec2 total = delta_;
    // The last update uses delta_ alone, so the node lands exactly, with no remnant of a hop from
    // rounding.
    if (t != 1.0f) {
        // Each hop is a parabola over its share of the time, on top of the straight line.
        const float frac = std::fmod(t * static_cast<float>(jumps_), 1.0f);
        // The factor 4 makes the top of the parabola equal height_, since 0.5 * 0.5 * 4 is 1. With
        // height 40, two jumps and t = 0.25, frac is 0.5 and the hop adds 40 to a quarter of the
        // delta's y.
        total = Vec2(delta_.x * t, height_ * 4.0f * frac * (1.0f - frac) + delta_.y * t);
    }
    target_->setPosition(moved_.next(target_->position(), total));
}

Action* JumpBy::clone() const { return create(duration_, delta_, height_, jumps_); }

// --- ScaleTo ---

ScaleTo* ScaleTo::create(double duration, float scale) { return create(duration, scale, scale); }

ScaleTo* ScaleTo::create(double duration, float sx, float sy) {
    return createAutoreleased<ScaleTo>(duration, sx, sy);
}

bool ScaleTo::init(double duration, float sx, float sy) {
    toX_ = sx;
    toY_ = sy;
    return initDuration(duration);
}

void ScaleTo::start(Node* target) {
    TimedAction::start(target);
    // The scale at start is kept for both axes, since each has its own start and end and may
    // change by a different factor.
    if (target) {
        fromX_ = target->scaleX();
        fromY_ = target->scaleY();
    }
}

void ScaleTo::update(float t) {
    if (!target_) return;
    if (t == 1.0f) target_->setScale(toX_, toY_);
    else target_->setScale(lerp(fromX_, toX_, t), lerp(fromY_, toY_, t));
}

Action* ScaleTo::clone() const { return create(duration_, toX_, toY_); }

// --- RotateBy ---

RotateBy* RotateBy::create(double duration, float degrees) { return createAutoreleased<RotateBy>(duration, degrees); }

bool RotateBy::init(double duration, float degrees) {
    delta_ = degrees;
    return initDuration(duration);
}

void RotateBy::start(Node* target) {
    TimedAction::start(target);
    if (target) turned_.start(target->rotation());
}

void RotateBy::update(float t) {
    // Works as in MoveBy, with the total turn so far: 90 degrees at t = 0.5 passes 45.
    if (target_) target_->setRotation(turned_.next(target_->rotation(), t == 1.0f ? delta_ : delta_ * t));
}

Action* RotateBy::clone() const { return create(duration_, delta_); }

// --- SplineMove ---

SplineMove* SplineMove::create(double duration, std::vector<Vec2> points) {
    return createAutoreleased<SplineMove>(duration, std::move(points));
}

bool SplineMove::init(double duration, std::vector<Vec2> points) {
    // A path needs at least one point; a single one is valid and holds the node there.
    if (points.empty()) return false;
    points_ = std::move(points);
    return initDuration(duration);
}

void SplineMove::update(float t) {
    // Points are positions to set, not offsets from the start, so a node elsewhere jumps to the
    // first point.
    if (target_) target_->setPosition(pointAt(t));
}

Vec2 SplineMove::pointAt(float t) const {
    const std::size_t n = points_.size();
    if (n == 0) return {};
    if (n == 1 || t <= 0.0f) return points_.front();
    if (t >= 1.0f) return points_.back();
    const std::size_t segments = n - 1;
    // The whole part of s picks the segment and the rest is the place within it. Five points make
    // four segments, so t = 0.6 gives s = 2.4, i = 2 and u = 0.4.
    const float s = t * static_cast<float>(segments);
    // A t just below 1 can round s up to the number of segments; the cap keeps i + 1 a valid
    // index.
    const std::size_t i = std::min(segments - 1, static_cast<std::size_t>(s));
    const float u = s - static_cast<float>(i);
    // The ends repeat the first and the last point, so the curve starts and stops on them.
    const Vec2 p0 = points_[i == 0 ? 0 : i - 1];
    const Vec2 p1 = points_[i];
    const Vec2 p2 = points_[i + 1];
    const Vec2 p3 = points_[std::min(n - 1, i + 2)];
    // Cardinal spline of tension 0.5: the tangent at a point is a quarter of the chord across it.
    constexpr float tension = 0.5f;
    constexpr float k = (1.0f - tension) / 2.0f;
    const float u2 = u * u, u3 = u2 * u;
    // The four weights add up to 1 for every u. At u = 0 only b1 is left and at u = 1 only b2, so
    // the curve passes through each point. Midway they are -0.03125, 0.53125, 0.53125 and
    // -0.03125; the negative ones let the curve swing outside its points.
    const float b0 = k * (-u3 + 2.0f * u2 - u);
    const float b1 = k * (-u3 + u2) + (2.0f * u3 - 3.0f * u2 + 1.0f);
    const float b2 = k * (u3 - 2.0f * u2 + u) + (-2.0f * u3 + 3.0f * u2);
    const float b3 = k * (u3 - u2);
    return {p0.x * b0 + p1.x * b1 + p2.x * b2 + p3.x * b3, p0.y * b0 + p1.y * b1 + p2.y * b2 + p3.y * b3};
}

Action* SplineMove::clone() const { return create(duration_, points_); }

}  // namespace eng
