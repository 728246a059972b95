// The web has no dlopen: SDL_mixer is linked in and the table points at it.
#include "engine/audio/MixerLibrary.h"

namespace eng {

bool bindMixerLibrary(const std::string&, MixerLibrary& table, std::string& why) {
#define QUILLORY_MIXER_LINKED(member, function) table.member = &function;
    QUILLORY_MIXER_FUNCTIONS(QUILLORY_MIXER_LINKED)
#undef QUILLORY_MIXER_LINKED
    why.clear();
    return true;
}

}  // namespace eng
