// The scheduler: per-frame hooks, one-shot timers and actions of running nodes, frame by frame.
#include "engine/nodes/Scheduler.h"

#include <algorithm>

#include "engine/actions/Action.h"

namespace eng {

Scheduler& Scheduler::instance() {
    // Never destroyed: nodes released during static destruction still unregister here.
    static Scheduler* scheduler = new Scheduler();
    return *scheduler;
}

Node::SchedulerEntry* Scheduler::entryFor(Node* node) {
    if (node->schedulerEntry_) return node->schedulerEntry_;
    // An entry dropped earlier comes back with its lists' room, so short-lived work on many nodes
    // does not allocate each time.
    std::unique_ptr<Node::SchedulerEntry> entry;
    if (!spare_.empty()) {
        entry = std::move(spare_.back());
        spare_.pop_back();
    } else {
        entry = std::make_unique<Node::SchedulerEntry>();
    }
    entry->node = node;
    entry->updateStartFrame = 0;
    node->schedulerEntry_ = entry.get();
    entries_.push_back(std::move(entry));
    return node->schedulerEntry_;
}

namespace {

// Lets go of what an entry holds; what it held may own other nodes, so this runs only once the
// scheduler's lists are consistent again.
void emptyEntry(Node::SchedulerEntry& entry) {
    std::vector<RefPtr<Action>> actions;
    actions.swap(entry.actions);
    std::vector<Node::SchedulerEntry::Timer> timers;
    timers.swap(entry.timers);
    entry.update = false;
}

}  // namespace

void Scheduler::nodeDestroyed(Node* node) {
    Node::SchedulerEntry* entry = node->schedulerEntry_;
    if (!entry) return;
    node->schedulerEntry_ = nullptr;
    entry->node = nullptr;
    emptyEntry(*entry);
    // A tick in progress still walks the entries; it drops this one at its end.
    if (!ticking_) std::erase_if(entries_, [&](const auto& e) { return e.get() == entry; });
}

void Scheduler::clear() {
    for (const auto& entry : entries_) {
        if (entry->node) entry->node->schedulerEntry_ = nullptr;
        entry->node = nullptr;
    }
    // The tick in progress still walks its entries; emptied, they go at its end.
    for (const auto& entry : entries_) emptyEntry(*entry);
    if (!ticking_) entries_.clear();
    frame_ = 0;
    time_ = 0;
}

namespace {

// Runs the due timers of one entry; timers added by the callbacks wait for a later frame.
void runTimers(Node::SchedulerEntry* entry, double dt, unsigned long long frame) {
    const std::size_t count = entry->timers.size();
    for (std::size_t i = 0; i < count && i < entry->timers.size(); ++i) {
        auto& timer = entry->timers[i];
        if (timer.dead || timer.startFrame >= frame) continue;
        timer.elapsed += dt;
        if (timer.elapsed < timer.delay - Action::kTimeEpsilon) continue;
        timer.dead = true;
        std::function<void()> fn = std::move(timer.fn);
        timer.fn = nullptr;
        if (fn) fn();
        if (!entry->node) return;
    }
}

// Steps the actions of one entry over a snapshot (callbacks may start or stop actions); the
// snapshot's storage is reused from node to node, so stepping allocates nothing.
void runActions(Node::SchedulerEntry* entry, double dt, unsigned long long frame,
                std::vector<RefPtr<Action>>& snapshot) {
    if (entry->actions.empty()) return;
    snapshot.assign(entry->actions.begin(), entry->actions.end());
    for (const RefPtr<Action>& action : snapshot) {
        if (!entry->node || !entry->node->isRunning()) break;
        if (action->isStopped() || action->isDone() || action->startFrame_ >= frame) continue;
        action->step(dt);
    }
    // Finished actions leave the list while the snapshot still holds them: a released action
    // may be the last owner of nodes whose destructors come back here.
    std::erase_if(entry->actions, [](const RefPtr<Action>& a) { return a->isDone() || a->isStopped(); });
    snapshot.clear();
}

bool isIdle(const Node::SchedulerEntry* entry) {
    return !entry->update && entry->actions.empty() &&
           std::none_of(entry->timers.begin(), entry->timers.end(),
                        [](const Node::SchedulerEntry::Timer& t) { return !t.dead; });
}

}  // namespace

void Scheduler::tick(double dt) {
    ++frame_;
    time_ += dt;
    const bool nested = ticking_;
    ticking_ = true;
    std::vector<RefPtr<Action>> ownSnapshot;
    std::vector<RefPtr<Action>>& snapshot = nested ? ownSnapshot : snapshot_;
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count && i < entries_.size(); ++i) {
        Node::SchedulerEntry* entry = entries_[i].get();
        if (!entry->node || !entry->node->isRunning()) continue;
        // The node must survive its own callbacks, even one that removes it from the scene.
        RefPtr<Node> guard(entry->node);
        if (entry->update && entry->updateStartFrame < frame_) entry->node->update(static_cast<float>(dt));
        if (entry->node && entry->node->isRunning()) runTimers(entry, dt, frame_);
        if (entry->node && entry->node->isRunning()) runActions(entry, dt, frame_, snapshot);
        if (entry->node) {
            std::erase_if(entry->timers, [](const Node::SchedulerEntry::Timer& t) { return t.dead; });
        }
    }
    if (nested) return;
    ticking_ = false;
    // Entries of destroyed nodes, and of nodes with nothing left to do, are dropped now; a few are
    // kept aside, empty, for the next nodes that schedule something.
    std::erase_if(entries_, [this](std::unique_ptr<Node::SchedulerEntry>& entry) {
        if (entry->node && !isIdle(entry.get())) return false;
        if (entry->node) entry->node->schedulerEntry_ = nullptr;
        entry->node = nullptr;
        if (spare_.size() < kSpareEntries && entry->actions.empty()) {
            entry->timers.clear();
            entry->update = false;
            spare_.push_back(std::move(entry));
        }
        return true;
    });
}

}  // namespace eng
