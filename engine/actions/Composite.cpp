// Actions made of other actions, and the two without an effect of their own: delay and call.
#include <algorithm>

#include "engine/actions/Actions.h"

namespace eng {

namespace {
// Fresh copies of a composite's children; empty when any copy fails.
std::vector<TimedAction*> cloneAll(const std::vector<RefPtr<TimedAction>>& actions) {
    std::vector<TimedAction*> copies;
    for (const RefPtr<TimedAction>& a : actions) {
        auto* copy = static_cast<TimedAction*>(a->clone());
        // Gives up on the first failed copy instead of leaving it out. The empty list then makes
        // init() of the new composite fail, so a clone has all its children or does not come into
        // being.
        if (!copy) return {};
        copies.push_back(copy);
    }
    return copies;
}
}  // namespace

// --- Delay ---

Delay* Delay::create(double duration) { return createAutoreleased<Delay>(duration); }

bool Delay::init(double duration) { return initDuration(duration); }

Action* Delay::clone() const { return create(duration_); }

TimedAction* Delay::reverse() const { return create(duration_); }

// --- CallBack ---

CallBack* CallBack::create(std::function<void()> fn) { return createAutoreleased<CallBack>(std::move(fn)); }

bool CallBack::init(std::function<void()> fn) {
    // An empty function is accepted; update() tests for it, and the action then only marks itself
    // as called.
    fn_ = std::move(fn);
    return initDuration(0);
}

void CallBack::start(Node* target) {
    TimedAction::start(target);
    // Clearing the flag on each start lets one object fire again in every round of a
    // RepeatForever.
    called_ = false;
}

void CallBack::update(float) {
    if (called_) return;
    // Set before the call, so that an update() reached from inside fn_ returns at once and does
    // not call it a second time.
    called_ = true;
    if (fn_) fn_();
}

Action* CallBack::clone() const { return create(fn_); }

// --- Sequence ---

Sequence* Sequence::create(std::vector<TimedAction*> actions) {
    return createAutoreleased<Sequence>(std::move(actions));
}

bool Sequence::init(std::vector<TimedAction*> actions) {
    double total = 0;
    for (TimedAction* a : actions) {
        // Null entries are dropped here, so a list holding nothing else counts as empty and init()
        // fails.
        if (!a) continue;
        actions_.emplace_back(a);
        total += a->duration();
    }
    return !actions_.empty() && initDuration(total);
}

void Sequence::start(Node* target) {
    TimedAction::start(target);
    current_ = 0;
    // init() refuses an empty list, so front() exists. Later children are started by step() when
    // their turn comes.
    actions_.front()->start(target);
}

double Sequence::step(double dt) {
    // Nothing is used up once the sequence has ended: the whole frame goes back to the caller.
    if (isDone()) return dt;
    elapsed_ += std::max(0.0, dt);
    firstStepDone_ = true;
    double remaining = std::max(0.0, dt);
    while (current_ < actions_.size()) {
        TimedAction* action = actions_[current_].get();
        // Each child returns the time it did not need. If a 0.4 step leaves 0.1 over from the
        // first child, the second starts and is stepped by 0.1. The loop does not test for 0, so a
        // call that follows still gets its step in the same frame.
        remaining = action->step(remaining);
        // Checked before current_ moves on, because a stopped sequence must not start its next
        // child.
        if (stopped_) return 0;  // a call back stopped us
        if (!action->isDone()) return 0;
        // The next action starts now, from the state this one left, with the rest of the frame.
        ++current_;
        if (current_ < actions_.size()) actions_[current_]->start(target_);
    }
    return remaining;
}

// Goes by the index and not by elapsed time, so rounding in the summed durations cannot cut off
// the last child.
bool Sequence::isDone() const { return firstStepDone_ && current_ >= actions_.size(); }

void Sequence::stop() {
    // Earlier children have ended and later ones were never started, so only the current one is
    // told. The stopped_ test keeps a second stop() from reaching it again.
    if (!stopped_ && current_ < actions_.size() && target_) actions_[current_]->stop();
    TimedAction::stop();
}

Action* Sequence::clone() const { return create(cloneAll(actions_)); }

// --- Parallel ---

Parallel* Parallel::create(std::vector<TimedAction*> actions) {
    return createAutoreleased<Parallel>(std::move(actions));
}

bool Parallel::init(std::vector<TimedAction*> actions) {
    double longest = 0;
    for (TimedAction* a : actions) {
        if (!a) continue;
        actions_.emplace_back(a);
        // Parts of 0.5, 2.0 and 1.0 give a duration of 2.0.
        longest = std::max(longest, a->duration());
    }
    return !actions_.empty() && initDuration(longest);
}

void Parallel::start(Node* target) {
    TimedAction::start(target);
    for (const RefPtr<TimedAction>& a : actions_) a->start(target);
}

double Parallel::step(double dt) {
    if (isDone()) return dt;
    dt = std::max(0.0, dt);
    elapsed_ += dt;
    firstStepDone_ = true;
    // What is left once the longest-running part has finished.
    double leftover = dt;
    bool allDone = true;
    for (const RefPtr<TimedAction>& a : actions_) {
        // A part that ended in an earlier frame is neither stepped again nor counted in the
        // leftover.
        if (a->isDone()) continue;
        const double rest = a->step(dt);
        if (stopped_) return 0;
        // The part that ends last leaves the least time over: with 0.3 and 0.1 returned from a
        // step of 0.5, the leftover is 0.1.
        if (a->isDone()) leftover = std::min(leftover, rest);
        else allDone = false;
    }
    return allDone ? leftover : 0;
}

bool Parallel::isDone() const {
    return firstStepDone_ &&
           std::all_of(actions_.begin(), actions_.end(), [](const RefPtr<TimedAction>& a) { return a->isDone(); });
}

void Parallel::stop() {
    if (!stopped_ && target_) {
        for (const RefPtr<TimedAction>& a : actions_) {
            if (!a->isDone()) a->stop();
        }
    }
    TimedAction::stop();
}

Action* Parallel::clone() const { return create(cloneAll(actions_)); }

// --- RepeatForever ---

RepeatForever* RepeatForever::create(TimedAction* action) { return createAutoreleased<RepeatForever>(action); }

bool RepeatForever::init(TimedAction* action) {
    if (!action) return false;
    action_ = RefPtr<TimedAction>(action);
    // No duration is set: this is a plain Action without an end, and only the inner action keeps
    // time.
    return true;
}

void RepeatForever::start(Node* target) {
    Action::start(target);
    action_->start(target);
}

double RepeatForever::step(double dt) {
    double rest = action_->step(dt);
    // A round that ends mid-frame starts the next one with the rest of the frame; a round
    // without duration restarts once per frame so that it cannot spin.
    while (action_->isDone() && !stopped_) {
        // Restarted even when no time is left, so the next frame finds a running round and not a
        // finished one.
        action_->start(target_);
        if (rest <= 0 || action_->duration() <= kTimeEpsilon) break;
        // With rounds of 0.2 and a frame of 0.5, the first step leaves 0.3, the second 0.1, and
        // the third round is 0.1 in when the loop ends.
        rest = action_->step(rest);
    }
    return 0;
}

void RepeatForever::stop() {
    if (!stopped_ && target_) action_->stop();
    Action::stop();
}

Action* RepeatForever::clone() const {
    auto* copy = static_cast<TimedAction*>(action_->clone());
    return copy ? create(copy) : nullptr;
}

}  // namespace eng
