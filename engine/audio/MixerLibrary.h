// The SDL_mixer functions the audio engine calls, in one table. On the desktop the library is
// opened at the first sound instead of at exec: the loader would otherwise map it and every
// decoder's library before the first frame. The web links it in (MixerLibraryWeb.cpp).
#pragma once

#include <SDL_mixer.h>

#include <string>

namespace eng {

// Mix_LoadWAV, Mix_PlayChannel and Mix_GetError are macros in some SDL_mixer versions: the table
// holds the functions beneath them, and errors are read with SDL_GetError.
#define QUILLORY_MIXER_FUNCTIONS(X)              \
    X(init, Mix_Init)                            \
    X(quit, Mix_Quit)                            \
    X(openAudioDevice, Mix_OpenAudioDevice)      \
    X(closeAudio, Mix_CloseAudio)                \
    X(allocateChannels, Mix_AllocateChannels)    \
    X(loadWavRw, Mix_LoadWAV_RW)                 \
    X(loadMus, Mix_LoadMUS)                      \
    X(freeChunk, Mix_FreeChunk)                  \
    X(freeMusic, Mix_FreeMusic)                  \
    X(groupAvailable, Mix_GroupAvailable)        \
    X(setPanning, Mix_SetPanning)                \
    X(volume, Mix_Volume)                        \
    X(playChannelTimed, Mix_PlayChannelTimed)    \
    X(playing, Mix_Playing)                      \
    X(paused, Mix_Paused)                        \
    X(getChunk, Mix_GetChunk)                    \
    X(pause, Mix_Pause)                          \
    X(resume, Mix_Resume)                        \
    X(haltChannel, Mix_HaltChannel)              \
    X(playMusic, Mix_PlayMusic)                  \
    X(haltMusic, Mix_HaltMusic)                  \
    X(volumeMusic, Mix_VolumeMusic)              \
    X(pauseMusic, Mix_PauseMusic)                \
    X(resumeMusic, Mix_ResumeMusic)              \
    X(playingMusic, Mix_PlayingMusic)            \
    X(pausedMusic, Mix_PausedMusic)

struct MixerLibrary {
#define QUILLORY_MIXER_MEMBER(member, function) decltype(&function) member = nullptr;
    QUILLORY_MIXER_FUNCTIONS(QUILLORY_MIXER_MEMBER)
#undef QUILLORY_MIXER_MEMBER
};

// The library SDL_mixer is opened from unless told otherwise.
inline constexpr const char* kMixerLibraryFile = "libSDL2_mixer-2.0.so.0";

// Fills `table` with the mixer's functions from the library of that file name (as the loader
// searches for it); false, with `why` naming what is missing, when the library or one of its
// functions cannot be had. The library stays loaded for the process (opening it again only finds
// it). On the web the name is not used: the table points at the linked functions.
bool bindMixerLibrary(const std::string& fileName, MixerLibrary& table, std::string& why);

}  // namespace eng
