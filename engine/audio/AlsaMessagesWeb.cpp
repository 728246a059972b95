// The browser has no ALSA.
#include "engine/audio/AlsaMessages.h"

namespace eng {

void quietAlsaMessages() {}

}  // namespace eng
