// SDL_mixer opened at run time: the game pays for it and its decoders only once it plays a sound.
#include "engine/audio/MixerLibrary.h"

#include "engine/base/SharedLibrary.h"

namespace eng {

bool bindMixerLibrary(const std::string& fileName, MixerLibrary& table, std::string& why) {
    SharedLibrary library(fileName.c_str());
    bool complete = library.isOpen();
#define QUILLORY_MIXER_BIND(member, function) complete = complete && library.bind(table.member, #function);
    QUILLORY_MIXER_FUNCTIONS(QUILLORY_MIXER_BIND)
#undef QUILLORY_MIXER_BIND
    why = complete ? std::string() : library.error();
    return complete;
}

}  // namespace eng
