// ALSA's own messages kept off the terminal.
#pragma once

namespace eng {

// alsa-lib writes a line to stderr for each step of a device it cannot open (eight for a machine
// without a sound card), through its default error handler; SDL's ALSA backend leaves that handler
// in place. This replaces it with one that writes nothing, in the copy of the library SDL opens,
// before SDL opens it: the audio engine reports a device that cannot be opened in one line of its
// own. Does nothing where alsa-lib is not installed, and on the web.
void quietAlsaMessages();

}  // namespace eng
