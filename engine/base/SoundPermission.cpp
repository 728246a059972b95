// Whether sound may start, and what waits for it.
#include "engine/base/SoundPermission.h"

#include <vector>

namespace eng {

namespace {

struct State {
    bool held = false;
    std::vector<std::function<void()>> waits;
};

State& state() {
    // Never destroyed, so calls during static destruction still find it.
    static State* s = new State();
    return *s;
}

}  // namespace

bool SoundPermission::allowed() { return !state().held; }

void SoundPermission::whenAllowed(std::function<void()> then) {
    if (!state().held) then();
    else state().waits.push_back(std::move(then));
}

void SoundPermission::hold() { state().held = true; }

void SoundPermission::give() {
    state().held = false;
    std::vector<std::function<void()>> waits;
    // The flag is cleared and the list emptied before any wait runs: a wait may call whenAllowed()
    // or hold() again without changing the list being walked.
    waits.swap(state().waits);
    for (auto& then : waits) then();
}

}  // namespace eng
