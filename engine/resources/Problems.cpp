// The resource caches' problem reports: warning lines unless the application takes them over.
#include "engine/resources/Problems.h"

#include "engine/base/Files.h"

namespace eng {

namespace {

ProblemReporter& reporter() {
    // Never destroyed: a report may come from a cache's exit handler.
    static auto* held = new ProblemReporter();
    return *held;
}

}  // namespace

void setProblemReporter(ProblemReporter r) { reporter() = std::move(r); }

void reportProblem(const std::string& asset, const std::string& message) {
    // A copy: the reporter may replace itself while it runs.
    const ProblemReporter current = reporter();
    if (current) current(asset, message);
    else warnOnce(message);
}

}  // namespace eng
