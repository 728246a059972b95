// Where the launcher finds what it ships with: the game's assets and the host's Java classes.
#pragma once

#include <string>

namespace desktop {

// The installed layout beside the program: <prefix>/bin/quillory reads <prefix>/share/quillory/
// assets and <prefix>/share/quillory/host (the install rules fix the folder relative to the
// program). A program that is not installed (run from its build folder) uses the folders it was
// built with.
std::string assetDir();
std::string hostClassesDir();

}  // namespace desktop
