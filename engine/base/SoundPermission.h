// Whether sound may start: a browser lets a page start sound only in the player's gesture (a
// touch's end, a click, a key), and its platform part holds sound until the first one.
#pragma once

#include <functional>

namespace eng {

// Main thread only. Sound is allowed from start unless held.
class SoundPermission {
public:
    static bool allowed();
    // Runs `then` once sound is allowed: at once when it is.
    static void whenAllowed(std::function<void()> then);
    // Sound may not start until give().
    static void hold();
    // Sound may start now (inside the gesture, where a browser lets it): the waits run.
    static void give();
};

}  // namespace eng
