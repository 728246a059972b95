// The web has no dlopen: SDL_mixer is linked in and the table points at it.
#include "engine/audio/MixerLibrary.h"

namespace eng {

const MixerLibrary* openMixerLibrary(const std::string&, std::string& why) {
    static const MixerLibrary table = [] {
        MixerLibrary t;
#define QUILLORY_MIXER_LINKED(member, function) t.member = &function;
        QUILLORY_MIXER_FUNCTIONS(QUILLORY_MIXER_LINKED)
#undef QUILLORY_MIXER_LINKED
        return t;
    }();
    why.clear();
    return &table;
}

}  // namespace eng
