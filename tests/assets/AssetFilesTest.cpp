// Every asset the game names exists, decodes, and every frame it asks for is in a sheet.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <pugixml.hpp>

#include <set>
#include <string>
#include <vector>

#include "engine/base/Files.h"
#include "engine/resources/BitmapFont.h"

namespace {

// Opens the asset files directly, so a missing or damaged one fails here and not in the running
// game. Each path is built by asset below a folder fixed at compile time. sheetFrames collects the
// names from the sheet descriptions for the frame test, while the other tests load pictures, fonts
// and sounds with SDL_image, the engine's font parser and SDL_mixer. The expected names are
// written out by hand, so a new asset is covered only once it is added to its list.
std::string asset(const std::string& path) { return std::string(QUILLORY_ASSET_DIR) + "/" + path; }

// Frame names listed by the three sheet descriptions.
std::set<std::string> sheetFrames() {
    std::set<std::string> names;
    for (const char* sheet : {"objs0", "objs1", "objs2"}) {
        pugi::xml_document doc;
        const auto path = asset(std::string("drawable/objs/") + sheet + ".plist");
        // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void.
        // After a failed load the pugixml nodes are empty and the loops below do nothing.
        EXPECT_TRUE(doc.load_file(path.c_str())) << path;
        pugi::xml_node dict = doc.child("plist").child("dict");
        // A plist dictionary is a flat row of keys, each followed by its value, so the value of
        // "frames" is the next dict beside that key.
        for (pugi::xml_node key = dict.child("key"); key; key = key.next_sibling("key")) {
            if (std::string(key.child_value()) != "frames") continue;
            pugi::xml_node frames = key.next_sibling("dict");
            // Visits only the direct keys, which are the frame names; the keys inside each frame's
            // own dictionary are not reached.
            for (pugi::xml_node k = frames.child("key"); k; k = k.next_sibling("key")) {
                // insert gives false for a name already present. Names must be unique over all the
                // sheets because the game asks for a frame by name alone.
                EXPECT_TRUE(names.insert(k.child_value()).second) << "frame in two sheets: " << k.child_value();
            }
        }
    }
    return names;
}

TEST(Assets, EveryNamedFrameIsInASheet) {
    const std::vector<std::string> wanted = {
        "block-1", "block-2", "block-3", "block-4", "block-5", "star-green", "star-yellow",
        "star-red", "star-blue", "star-cyan", "dot-light", "panel", "black", "black-area", "dialog",
        "logo", "lv-clear", "text-combo", "text-cool", "text-good", "text-excellent",
        "text-incredible", "text-pause", "text-win", "text-failed", "text-exit", "text-love",
        "text-rate", "text-setting", "lb-score", "lb-best", "ic-change", "ic-crown",
        "ic-crown-light", "ic-holder", "rank-text", "rank-1", "rank-2", "rank-3", "bt-play",
        "bt-share", "bt-rate", "bt-highscore", "bt-moregame", "bt-setting", "bt-pause",
        "bt-change", "bt-back", "bt-resume", "bt-next", "bt-replay", "bt-ok", "bt-exit",
        "bt-sound-o", "bt-sound-f", "bt-music-o", "bt-music-f"};
    const auto frames = sheetFrames();
    // EXPECT lets the loop go on, so one run reports every missing frame.
    for (const auto& name : wanted) EXPECT_TRUE(frames.count(name + ".png")) << name;
}

TEST(Assets, PicturesDecode) {
    // IMG_Init returns a set of format flags, so the two wanted bits are masked out before
    // comparing. Without both decoders the loads below would mean nothing.
    ASSERT_EQ(IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG) & (IMG_INIT_PNG | IMG_INIT_JPG), IMG_INIT_PNG | IMG_INIT_JPG);
    const std::vector<std::string> pictures = {
        "drawable/objs/objs0.png", "drawable/objs/objs1.png", "drawable/objs/objs2.png",
        "drawable/textures/background.jpg", "drawable/textures/logo.jpg",
        "drawable/games/game-1.png", "drawable/games/game-2.png", "drawable/games/game-3.png",
        "drawable/games/game-4.png", "contact-sheet.png"};
    for (const auto& p : pictures) {
        SDL_Surface* s = IMG_Load(asset(p).c_str());
        // Has to stop the test, since the next line reads through the pointer.
        ASSERT_NE(s, nullptr) << p << ": " << IMG_GetError();
        EXPECT_GT(s->w, 0);
        SDL_FreeSurface(s);
    }
    SDL_Surface* bg = IMG_Load(asset("drawable/textures/background.jpg").c_str());
    ASSERT_NE(bg, nullptr);
    // The screens centre this picture at (384, 640), half of this size, so it fills their 768 by
    // 1280 area exactly.
    EXPECT_EQ(bg->w, 768);
    EXPECT_EQ(bg->h, 1280);
    SDL_FreeSurface(bg);
}

TEST(Assets, FontsCoverPrintableAscii) {
    for (const char* fnt : {"fonts/font.fnt", "fonts/font-3.fnt"}) {
        eng::BitmapFont* font = eng::BitmapFont::parse(*eng::Files::readText(asset(fnt)), asset("fonts/"));
        ASSERT_NE(font, nullptr) << fnt;
        // From 33, the exclamation mark, to 126, the tilde; the space at 32 is not checked.
        for (char32_t c = 33; c < 127; ++c) EXPECT_NE(font->glyph(c), nullptr) << fnt << " char " << int(c);
        EXPECT_GT(font->lineHeight(), 0);
        font->release();
    }
}

TEST(Assets, SoundsDecode) {
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    // Must be open before any sound is loaded, because Mix_LoadWAV converts the samples to the
    // opened format.
    ASSERT_EQ(Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024), 0) << Mix_GetError();
    // The same effects that SceneLoading::loadSound preloads; the two lists have to change
    // together.
    const std::vector<std::string> effects = {
        "raw/so-button.mp3", "raw/so-change.mp3", "raw/so-clear.mp3", "raw/so-combo-1.mp3",
        "raw/so-combo-2.mp3", "raw/so-combo-3.mp3", "raw/so-combo-4.mp3", "raw/so-eat.mp3",
        "raw/so-fail.mp3", "raw/so-win.mp3"};
    for (const auto& e : effects) {
        Mix_Chunk* chunk = Mix_LoadWAV(asset(e).c_str());
        ASSERT_NE(chunk, nullptr) << e << ": " << Mix_GetError();
        // An effect is decoded whole into memory, so a length above zero shows that samples came
        // out. Music is decoded while it plays, so below only its opening is checked.
        EXPECT_GT(chunk->alen, 0u);
        Mix_FreeChunk(chunk);
    }
    Mix_Music* music = Mix_LoadMUS(asset("raw/mu-common.mp3").c_str());
    ASSERT_NE(music, nullptr) << Mix_GetError();
    // Freed before the mixer is closed, as SDL_mixer requires.
    Mix_FreeMusic(music);
    Mix_CloseAudio();
}

}  // namespace
