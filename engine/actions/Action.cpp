// The time rules shared by every action: start, step, leftover time and the end.
#include "engine/actions/Action.h"

#include <algorithm>
#include <cmath>

namespace eng {

void Action::start(Node* target) {
    target_ = target;
    stopped_ = false;
}

void Action::stop() { stopped_ = true; }

bool TimedAction::initDuration(double d) {
    if (!std::isfinite(d) || d < 0) return false;
    duration_ = d;
    return true;
}

void TimedAction::start(Node* target) {
    Action::start(target);
    elapsed_ = 0;
    firstStepDone_ = false;
}

bool TimedAction::isDone() const {
    return firstStepDone_ && elapsed_ >= duration_ - kTimeEpsilon;
}

double TimedAction::step(double dt) {
    if (isDone()) return dt;
    // The first step counts in full: an action started in one frame has moved by one frame's
    // time in the next, so that durations add up to whole frames.
    elapsed_ += std::max(0.0, dt);
    firstStepDone_ = true;
    if (elapsed_ >= duration_ - kTimeEpsilon) {
        update(1.0f);
        return std::max(0.0, elapsed_ - duration_);
    }
    update(static_cast<float>(std::min(1.0, elapsed_ / duration_)));
    return 0;
}

}  // namespace eng
