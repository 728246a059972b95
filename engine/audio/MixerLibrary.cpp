// SDL_mixer opened at run time: the game pays for it and its decoders only once it plays a sound.
#include "engine/audio/MixerLibrary.h"

#include "engine/base/SharedLibrary.h"

#include <map>
#include <memory>

namespace eng {

namespace {

struct Opened {
    explicit Opened(const std::string& fileName) : library(fileName.c_str()) {}
    SharedLibrary library;
    MixerLibrary table;
    bool complete = false;
    std::string why;
};

}  // namespace

const MixerLibrary* openMixerLibrary(const std::string& fileName, std::string& why) {
    // One try per name: a library that is missing or lacks a function stays so for the process.
    // Never destroyed: the engine's own static instance still calls through a table at exit.
    static auto& opened = *new std::map<std::string, std::unique_ptr<Opened>>();
    std::unique_ptr<Opened>& slot = opened[fileName];
    if (!slot) {
        slot = std::make_unique<Opened>(fileName);
        Opened& o = *slot;
        o.complete = o.library.isOpen();
#define QUILLORY_MIXER_BIND(member, function) \
    o.complete = o.complete && o.library.bind(o.table.member, #function);
        QUILLORY_MIXER_FUNCTIONS(QUILLORY_MIXER_BIND)
#undef QUILLORY_MIXER_BIND
        if (!o.complete) o.why = o.library.error();
    }
    why = slot->why;
    return slot->complete ? &slot->table : nullptr;
}

}  // namespace eng
