// The queue through which other threads hand work to the main thread.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace eng {

// Tasks posted from any thread run on the main thread, in posting order, when the director
// drains the queue at the start of each frame (or when a test calls drain()).
class MainQueue {
public:
    static MainQueue& instance();
    // Safe from any thread.
    void post(std::function<void()> task);
    // Runs every task posted before the call; tasks posted meanwhile wait for the next drain.
    // Returns the number of tasks run. Main thread only.
    std::size_t drain();
    std::size_t pending() const;
    // Drops every waiting task without running it (shutdown).
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> tasks_;
};

}  // namespace eng
