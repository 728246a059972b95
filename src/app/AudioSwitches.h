// The click every button starts with, and the sound and music switches of the pause and settings
// panels: the same on every screen.
#pragma once

namespace AudioSwitches {

// The button click, "raw/so-button.mp3" at full volume without loop (silent while sound is off).
void click();
// The click, then sound effects on or off, stored (so switching off is heard, switching on is not).
void flipSound();
// The click, then the music on (the menu music restarts, looping) or paused, stored.
void flipMusic();

}  // namespace AudioSwitches
