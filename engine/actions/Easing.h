// Easing curves and the action wrapper that applies them.
#pragma once

#include "engine/actions/Action.h"

namespace eng {

// Pure curves of t in [0, 1], each 0 at 0 and 1 at 1.
namespace easing {
float quadraticOut(float t);              // 1 − (1 − t)²
float quarticOut(float t);                // 1 − (1 − t)⁴
float backIn(float t);                    // t²((s + 1)t − s), s = 1.70158
float elasticOut(float t, float period);  // 2^(−10t)·sin((t − p/4)·2π/p) + 1
float bounceOut(float t);                 // four parabolic bounces
}  // namespace easing

enum class EaseCurve { QuadraticOut, QuarticOut, BackIn, ElasticOut, BounceOut };

// Runs an inner timed action with its progress passed through a curve. The inner action is one
// that maps progress to a change (move, jump, scale, turn, fade, spline, frames); sequences and
// parallels advance by stepping and are not eased.
class Eased : public TimedAction {
public:
    // `period` is used by ElasticOut only. Null when `inner` is null or allocation fails.
    static Eased* create(TimedAction* inner, EaseCurve curve, float period = 0.3f);
    bool init(TimedAction* inner, EaseCurve curve, float period);
    void start(Node* target) override;
    void update(float t) override;
    void stop() override;
    Action* clone() const override;
    float apply(float t) const;

protected:
    RefPtr<TimedAction> inner_;
    EaseCurve curve_ = EaseCurve::QuadraticOut;
    float period_ = 0.3f;
};

}  // namespace eng
