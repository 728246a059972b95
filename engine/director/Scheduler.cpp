// The scheduler: per-frame hooks, one-shot timers and actions of running nodes, frame by frame.
#include "engine/director/Scheduler.h"

#include <algorithm>

#include "engine/actions/Action.h"

namespace eng {

Node::SchedulerEntry* Scheduler::entryFor(Node* node) {
    if (node->schedulerEntry_) return node->schedulerEntry_;
    auto* entry = new Node::SchedulerEntry();
    entry->node = node;
    node->schedulerEntry_ = entry;
    entries_.push_back(entry);
    return entry;
}

void Scheduler::nodeDestroyed(Node* node) {
    Node::SchedulerEntry* entry = node->schedulerEntry_;
    if (!entry) return;
    node->schedulerEntry_ = nullptr;
    entry->node = nullptr;
    // What the entry held may own other nodes; let it go only once our lists are consistent.
    std::vector<RefPtr<Action>> actions;
    actions.swap(entry->actions);
    std::vector<Node::SchedulerEntry::Timer> timers;
    timers.swap(entry->timers);
    entry->update = false;
    if (!ticking_) {
        auto it = std::find(entries_.begin(), entries_.end(), entry);
        if (it != entries_.end()) entries_.erase(it);
        delete entry;
    }
}

void Scheduler::clear() {
    std::vector<Node::SchedulerEntry*> old;
    old.swap(entries_);
    for (Node::SchedulerEntry* entry : old) {
        if (entry->node) entry->node->schedulerEntry_ = nullptr;
        entry->node = nullptr;
    }
    if (ticking_) {
        // The tick in progress still walks its entries; they are empty now and go at its end.
        for (Node::SchedulerEntry* entry : old) {
            std::vector<RefPtr<Action>> actions;
            actions.swap(entry->actions);
            std::vector<Node::SchedulerEntry::Timer> timers;
            timers.swap(entry->timers);
            entry->update = false;
        }
        old.swap(entries_);
    } else {
        for (Node::SchedulerEntry* entry : old) delete entry;
    }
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
// snapshot's storage is reused from node to node.
void runActions(Node::SchedulerEntry* entry, double dt, unsigned long long frame,
                std::vector<RefPtr<Action>>& snapshot) {
    if (entry->actions.empty()) return;
    snapshot.assign(entry->actions.begin(), entry->actions.end());
    for (const RefPtr<Action>& action : snapshot) {
        if (!entry->node || !entry->node->isRunning()) break;
        if (action->isStopped() || action->isDone() || action->startFrame_ >= frame) continue;
        action->step(dt);
    }
    snapshot.clear();
    // Finished actions leave; the erased references may be the last, so release them afterwards.
    std::vector<RefPtr<Action>> finished;
    auto& list = entry->actions;
    for (auto it = list.begin(); it != list.end();) {
        if ((*it)->isDone() || (*it)->isStopped()) {
            finished.push_back(std::move(*it));
            it = list.erase(it);
        } else {
            ++it;
        }
    }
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
        Node::SchedulerEntry* entry = entries_[i];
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
    // Entries of destroyed nodes, and of nodes with nothing left to do, are dropped now.
    std::vector<Node::SchedulerEntry*> gone;
    std::erase_if(entries_, [&](Node::SchedulerEntry* entry) {
        if (entry->node && !isIdle(entry)) return false;
        gone.push_back(entry);
        return true;
    });
    for (Node::SchedulerEntry* entry : gone) {
        if (entry->node) entry->node->schedulerEntry_ = nullptr;
        delete entry;
    }
}

}  // namespace eng
