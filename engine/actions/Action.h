// Timed actions: the base classes and the time rules every action follows.
#pragma once

#include "engine/base/Ref.h"

namespace eng {

class Node;

// An action changes its target node over time. The node's scheduler tick calls step(dt) once per
// frame; an action started during a frame first advances in the next one. Elapsed time is kept in
// double precision and an action counts as finished once it is within kTimeEpsilon of its duration,
// so 36 frames of 1/60 s complete a 0.6 s action.
class Action : public Ref {
public:
    static constexpr double kTimeEpsilon = 1e-6;

    // Binds the action to its target and resets it to its start. Called by Node::runAction and by
    // composite actions; subclasses call the base first.
    virtual void start(Node* target);
    // Advances by dt seconds; returns the part of dt left over after the action finished (0 while
    // it runs), which sequences hand to the next action.
    virtual double step(double dt) = 0;
    virtual bool isDone() const = 0;
    // Stops the action where it is; it will not be stepped again.
    virtual void stop();
    bool isStopped() const { return stopped_; }
    Node* target() const { return target_; }
    // A fresh copy with the same parameters, not started; null when allocation fails.
    virtual Action* clone() const = 0;

    // Engine internals: the frame the action was started in.
    unsigned long long startFrame_ = 0;

protected:
    Action() = default;
    Node* target_ = nullptr;
    bool stopped_ = false;
};

// An action of fixed duration that maps elapsed time to progress t in [0, 1] and calls update(t).
// A zero duration finishes at its first step with update(1).
class TimedAction : public Action {
public:
    double duration() const { return duration_; }
    double elapsed() const { return elapsed_; }
    void start(Node* target) override;
    double step(double dt) override;
    bool isDone() const override;
    // Applies progress t (0 at the start, exactly 1 at the end) to the target.
    virtual void update(float t) = 0;
    // The action that undoes this one, or null when it has none.
    virtual TimedAction* reverse() const { return nullptr; }

protected:
    TimedAction() = default;
    bool initDuration(double d);

    double duration_ = 0;
    double elapsed_ = 0;
    bool firstStepDone_ = false;
};

}  // namespace eng
