// The concrete timed actions: moves, jumps, scales, turns, fades, blinks, delays, calls, frames.
#pragma once

#include <functional>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/base/Types.h"

namespace eng {

class Animation;
class SpriteFrame;

// Each create() returns an autoreleased action, or null when allocation fails.

// Moves the target to a point.
class MoveTo : public TimedAction {
public:
    static MoveTo* create(double duration, Vec2 to);
    bool init(double duration, Vec2 to);
    void start(Node* target) override;
    void update(float t) override;
    Action* clone() const override;
protected:
    Vec2 from_, to_;
};

// What a "by" action has added to a value so far. Each update adds the change since the previous
// one on top of wherever the value is now, so that other actions and setters moving the same value
// keep their share. While nobody else touches the value it is set to start + total, with no drift
// from summing small steps, so that the end is exact.
template <class V>
struct AddedChange {
    V base{};  // the value at the start plus what others changed since
    V last{};  // the value this action set last
    void start(V now) { base = last = now; }
    // The value to set for a total change of `total` since the start, given the value `now`.
    V next(V now, V total) {
        base = base + (now - last);
        last = base + total;
        return last;
    }
};

// Moves the target by an offset, added to its position frame by frame: two moves at once add up,
// and a move adds onto whatever else moves the node meanwhile.
class MoveBy : public TimedAction {
public:
    static MoveBy* create(double duration, Vec2 delta);
    bool init(double duration, Vec2 delta);
    void start(Node* target) override;
    void update(float t) override;
    Action* clone() const override;
    TimedAction* reverse() const override;
protected:
    Vec2 delta_;
    AddedChange<Vec2> moved_;
};

// Moves the target by an offset along `jumps` parabolic hops of the given height (a negative
// height dips below the straight line), added to its position frame by frame like MoveBy.
class JumpBy : public TimedAction {
public:
    static JumpBy* create(double duration, Vec2 delta, float height, int jumps);
    bool init(double duration, Vec2 delta, float height, int jumps);
    void start(Node* target) override;
    void update(float t) override;
    Action* clone() const override;
protected:
    Vec2 delta_;
    float height_ = 0;
    int jumps_ = 1;
    AddedChange<Vec2> moved_;
};

// Scales the target to the given x and y scale.
class ScaleTo : public TimedAction {
public:
    static ScaleTo* create(double duration, float scale);
    static ScaleTo* create(double duration, float sx, float sy);
    bool init(double duration, float sx, float sy);
    void start(Node* target) override;
    void update(float t) override;
    Action* clone() const override;
protected:
    float fromX_ = 1, fromY_ = 1, toX_ = 1, toY_ = 1;
};

// Turns the target by an angle in degrees (clockwise), added to its rotation frame by frame: two
// turns at once add up.
class RotateBy : public TimedAction {
public:
    static RotateBy* create(double duration, float degrees);
    bool init(double duration, float degrees);
    void start(Node* target) override;
    void update(float t) override;
    Action* clone() const override;
protected:
    float delta_ = 0;
    AddedChange<float> turned_;
};

// Fades the target's opacity from its value at the start to a given value.
class FadeTo : public TimedAction {
public:
    static FadeTo* create(double duration, std::uint8_t opacity);
    bool init(double duration, std::uint8_t opacity);
    void start(Node* target) override;
    void update(float t) override;
    Action* clone() const override;
protected:
    std::uint8_t from_ = 255, to_ = 255;
};

// Fades to full opacity; its reverse is a fade-out of the same duration.
class FadeIn : public FadeTo {
public:
    static FadeIn* create(double duration);
    Action* clone() const override;
    TimedAction* reverse() const override;
};

// Fades to zero opacity; its reverse is a fade-in of the same duration.
class FadeOut : public FadeTo {
public:
    static FadeOut* create(double duration);
    Action* clone() const override;
    TimedAction* reverse() const override;
};

// Blinks the target `times` times over the duration by switching its visibility; at the end the
// visibility it had at the start is restored.
class Blink : public TimedAction {
public:
    static Blink* create(double duration, int times);
    bool init(double duration, int times);
    void start(Node* target) override;
    void update(float t) override;
    void stop() override;
    Action* clone() const override;
protected:
    int times_ = 1;
    bool wasVisible_ = true;
};

// Does nothing for a while; used in sequences.
class Delay : public TimedAction {
public:
    static Delay* create(double duration);
    bool init(double duration);
    void update(float) override {}
    Action* clone() const override;
    TimedAction* reverse() const override;
};

// Calls a function once, at its first step, and finishes at once.
class CallBack : public TimedAction {
public:
    static CallBack* create(std::function<void()> fn);
    bool init(std::function<void()> fn);
    // Arms the call again, so that a repeated sequence calls once per round.
    void start(Node* target) override;
    void update(float t) override;
    Action* clone() const override;
protected:
    std::function<void()> fn_;
    bool called_ = false;
};

// Runs its actions one after the other; time left over when one finishes goes to the next in the
// same frame.
class Sequence : public TimedAction {
public:
    // Null entries are skipped; null when every entry is null or allocation fails.
    static Sequence* create(std::vector<TimedAction*> actions);
    bool init(std::vector<TimedAction*> actions);
    void start(Node* target) override;
    double step(double dt) override;
    bool isDone() const override;
    void update(float) override {}
    void stop() override;
    Action* clone() const override;
protected:
    std::vector<RefPtr<TimedAction>> actions_;
    std::size_t current_ = 0;
};

// Runs its actions at the same time; it lasts as long as the longest.
class Parallel : public TimedAction {
public:
    static Parallel* create(std::vector<TimedAction*> actions);
    bool init(std::vector<TimedAction*> actions);
    void start(Node* target) override;
    double step(double dt) override;
    bool isDone() const override;
    void update(float) override {}
    void stop() override;
    Action* clone() const override;
protected:
    std::vector<RefPtr<TimedAction>> actions_;
};

// Repeats an action without end, restarting it with the time left over each time it finishes.
class RepeatForever : public Action {
public:
    static RepeatForever* create(TimedAction* action);
    bool init(TimedAction* action);
    void start(Node* target) override;
    double step(double dt) override;
    bool isDone() const override { return false; }
    void stop() override;
    Action* clone() const override;
protected:
    friend struct eng::Creation;  // made only through create()
    RepeatForever() = default;
    RefPtr<TimedAction> action_;
};

// Moves the target along a Catmull-Rom spline (tension 0.5) through the points, starting at the
// first; each segment between consecutive points takes an equal share of the duration.
class SplineMove : public TimedAction {
public:
    static SplineMove* create(double duration, std::vector<Vec2> points);
    bool init(double duration, std::vector<Vec2> points);
    void update(float t) override;
    Action* clone() const override;
    const std::vector<Vec2>& points() const { return points_; }
    // The point of the curve at progress t in [0, 1].
    Vec2 pointAt(float t) const;
protected:
    std::vector<Vec2> points_;
};

// Shows the frames of an animation on a sprite, each for the animation's delay per frame.
class FrameAnimation : public TimedAction {
public:
    static FrameAnimation* create(Animation* animation);
    bool init(Animation* animation);
    void start(Node* target) override;
    void update(float t) override;
    Action* clone() const override;
    Animation* animation() const { return animation_.get(); }
protected:
    RefPtr<Animation> animation_;
};

}  // namespace eng
