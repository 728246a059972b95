// Easing curves and the wrapper action that passes an action's progress through one.
#include "engine/actions/Easing.h"

#include <cmath>
#include <numbers>

namespace eng {

namespace easing {

// Fast at first, then slowing: halfway through the time, u is 0.5 and the result 0.75.
float quadraticOut(float t) {
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    const float u = 1.0f - t;
    return 1.0f - u * u;
}

float quarticOut(float t) {
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    const float u = 1.0f - t;
    return 1.0f - u * u * u * u;
}

float backIn(float t) {
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    constexpr float s = 1.70158f;
    // Below zero until t reaches s / (s + 1), about 0.63, so the change first runs backwards: t =
    // 0.5 gives about -0.088.
    return t * t * ((s + 1.0f) * t - s);
}

float elasticOut(float t, float period) {
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    // Written as a negation so that a NaN period takes this way out too, along with zero and
    // negative ones.
    if (!(period > 0.0f)) return t;  // no period, no wobble
    constexpr float twoPi = 2.0f * std::numbers::pi_v<float>;
    // At t = 0 the sine is -1 and the sum 0, which meets the guard above. At t = 1 a trace of the
    // wobble can remain, so the other guard returns exactly 1. In between, the result can exceed
    // 1.
    return std::pow(2.0f, -10.0f * t) * std::sin((t - period / 4.0f) * twoPi / period) + 1.0f;
}

float bounceOut(float t) {
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    constexpr float k = 7.5625f;
    constexpr float d = 2.75f;
    // Each piece meets the next at height 1. The second, for example, is lowest at 0.75 in its
    // middle, and at its edges t is 0.5 / d off, which adds 0.25.
    if (t < 1.0f / d) return k * t * t;
    if (t < 2.0f / d) {
        t -= 1.5f / d;
        return k * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return k * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return k * t * t + 0.984375f;
}

}  // namespace easing

Eased* Eased::create(TimedAction* inner, EaseCurve curve, float period) {
    return createAutoreleased<Eased>(inner, curve, period);
}

bool Eased::init(TimedAction* inner, EaseCurve curve, float period) {
    if (!inner) return false;
    inner_ = RefPtr<TimedAction>(inner);
    curve_ = curve;
    period_ = period;
    // Takes over the inner duration, since this wrapper is the one being timed.
    return initDuration(inner->duration());
}

void Eased::start(Node* target) {
    TimedAction::start(target);
    inner_->start(target);
}

// Sets the inner progress directly and never steps the inner action, so its own elapsed time plays
// no part.
void Eased::update(float t) { inner_->update(apply(t)); }

void Eased::stop() {
    if (!stopped_ && target_) inner_->stop();
    TimedAction::stop();
}

Action* Eased::clone() const {
    auto* copy = static_cast<TimedAction*>(inner_->clone());
    return copy ? create(copy, curve_, period_) : nullptr;
}

float Eased::apply(float t) const {
    switch (curve_) {
        case EaseCurve::QuadraticOut: return easing::quadraticOut(t);
        case EaseCurve::QuarticOut: return easing::quarticOut(t);
        case EaseCurve::BackIn: return easing::backIn(t);
        case EaseCurve::ElasticOut: return easing::elasticOut(t, period_);
        case EaseCurve::BounceOut: return easing::bounceOut(t);
    }
    return t;
}

}  // namespace eng
