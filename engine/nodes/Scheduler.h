// The scheduler: advances per-frame hooks, timers and actions of running nodes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/base/Ref.h"
#include "engine/nodes/Node.h"

namespace eng {

// What one node has scheduled. Owned by the scheduler; the node points at it without owning it.
struct Node::SchedulerEntry {
    Node* node = nullptr;  // null once the node is gone
    bool update = false;
    unsigned long long updateStartFrame = 0;  // the hook first runs in a later frame than this
    struct Timer { std::string key; std::function<void()> fn; double delay; double elapsed; unsigned long long startFrame; bool dead; };
    std::vector<Timer> timers;
    std::vector<RefPtr<Action>> actions;
};

// Each frame, in order of registration, for every running node: the per-frame hook, then the
// timers, then the actions. Work started inside a tick first advances in the next tick; work
// started between ticks (input, tests) advances in the next tick.
class Scheduler {
public:
    // The one scheduler of the scene graph; the director ticks it once per frame.
    static Scheduler& instance();

    // The current frame number; it grows by one at the start of every tick.
    unsigned long long frame() const { return frame_; }
    // Seconds of virtual time advanced so far.
    double time() const { return time_; }
    void tick(double dt);

    // Node side.
    Node::SchedulerEntry* entryFor(Node* node);
    void nodeDestroyed(Node* node);
    void clear();

private:
    static constexpr std::size_t kSpareEntries = 256;
    std::vector<std::unique_ptr<Node::SchedulerEntry>> entries_;
    std::vector<std::unique_ptr<Node::SchedulerEntry>> spare_;  // empty, ready for reuse
    unsigned long long frame_ = 0;
    double time_ = 0;
    bool ticking_ = false;
    std::vector<RefPtr<Action>> snapshot_;  // reused by every tick, so stepping allocates nothing
};

}  // namespace eng
