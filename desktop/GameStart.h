// How the desktop starts the game and passes it the window's lifecycle.
#pragma once

namespace desktop {

// Loads what the game needs and runs its first scene.
void startGame();
// The window was minimised or hidden.
void appBackground();
// The window came back.
void appForeground();

}  // namespace desktop
