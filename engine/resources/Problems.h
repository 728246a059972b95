// Where the resource caches say that a file of the game cannot be used.
#pragma once

#include <functional>
#include <string>

namespace eng {

// A problem with an asset (a picture, a sheet, a font, a frame asked for by name): the asset path
// or name it is about, and one line saying what is wrong, naming it.
using ProblemReporter = std::function<void(const std::string& asset, const std::string& message)>;

// By default each problem is one warning line (warnOnce). An application that cannot go on
// without some file may take the reports over for a while, to say its loss once in its own words;
// an empty reporter gives the warning lines back. Main thread.
void setProblemReporter(ProblemReporter reporter);

// Hands one problem to the reporter. Main thread.
void reportProblem(const std::string& asset, const std::string& message);

}  // namespace eng
