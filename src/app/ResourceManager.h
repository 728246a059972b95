// The one place that loads and finds the game's pictures, frames and animations, and preloads audio.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace eng {
class Action;
class SpriteFrame;
class Texture;
}  // namespace eng

// Loads textures asynchronously and counts them, registers sprite sheets once their pictures are
// in, looks frames up by name and extension, builds frame animations and preloads audio. The
// textures, frames and animations themselves live in the engine's caches. Main thread only.
class ResourceManager {
public:
    // The one instance, made on first use; never destroyed while the app runs.
    static ResourceManager* getInstance();

    // The sheets under kSheetFolder, in the order the loading screen requests them; the game
    // cannot be played without any of them: the blocks (objs0), every button (objs1), the panels
    // and their titles (objs2).
    static constexpr const char* kSheetFolder = "drawable/objs/";
    static const std::vector<std::string>& essentialSheets();
    // The font of the score, the level and the target; without it a player cannot follow a game.
    // (The points that float up from a cleared group have a font of their own, which the game can
    // do without.)
    static constexpr const char* kScoreFont = "fonts/font.fnt";
    // Every file the game cannot be played without, as asset paths: each sheet's picture and
    // description, the score font and its page picture.
    static const std::vector<std::string>& essentialFiles();
    // What keeps the folder from serving as the asset folder, naming it: it does not exist, or
    // essential files are missing from it. Nothing when every essential file is there. Looks only
    // at which files exist; nothing is read.
    static std::optional<std::string> assetFolderProblem(const std::string& folder);

    // From now until checkEssentials, problems the engine reports with essential files are held
    // back, so that a game that cannot be played says so once; others are written at once.
    void holdEssentialProblems();
    // Whether the game can be played once the loading screen's pictures are in and the sheets
    // attached: every essential sheet's picture loaded and frames registered, and the score font
    // read with all its pages. Nothing when it can (problems held back are then written as
    // warnings); otherwise the one message saying which files are missing or damaged and why.
    // Ends the holding either way.
    std::optional<std::string> checkEssentials();
    // Ends the holding without a check: problems held back are written as warnings.
    void releaseHeldProblems();

    // Requests the sheet pictures path + name + "." + ext in list order; each completion counts the
    // load and appends path + name + ".plist" to the sheets to register, in completion order.
    void loadPlists(std::string path, std::string ext, std::vector<std::string> names);
    // Registers the frames of every loaded sheet, in the order the loads finished; a sheet whose
    // picture could not be loaded registers none.
    void attachPlists();
    // Unloads the sheets' pictures and frames in list order, stopping at the first picture that is
    // not loaded.
    void unloadPlists(std::string path, std::string ext, std::vector<std::string> names);
    // Requests the pictures path + name + "." + ext in list order, counting each completion.
    void loadTextures(std::string path, std::string ext, std::vector<std::string> names);
    // Requests one picture, counting its completion.
    void loadTexture(std::string file);
    // Requests each picture in list order.
    void loadTextures(std::vector<std::string> files);
    // Like unloadPlists without the frames.
    void unloadTextures(std::string path, std::string ext, std::vector<std::string> names);
    // The loaded picture under that path, or null.
    eng::Texture* getTexture(std::string key);
    // Forgets the loaded sheets, zeroes both counters and empties the texture cache (refused
    // pictures are tried again); frames and animations stay registered. Requests still under way
    // count for nothing when they complete.
    void clearTextureCache();

    // The frame registered as name + "." + ext, or null (the miss reported once, naming it).
    eng::SpriteFrame* getFrame(std::string name, std::string ext);
    // Registers the frames prefix + from .. prefix + to (each + ".png") as a once-played animation
    // of `delay` seconds a frame; nothing when the name is taken, a frame is missing or to < from.
    void attachAnimation(std::string name, std::string prefix, int from, int to, float delay);
    // Removes the animation if it is registered.
    void removeAnimation(std::string name);
    // Discards every registered animation.
    void clearAllAnimation();
    // A new action playing the animation once, or null when none has that name.
    eng::Action* getAnimate(std::string name);

    // Preloads each file: kind 0 as a sound effect, any other kind as music.
    void loadAudio(int kind, std::vector<std::string> files);
    // Unloads each file as a sound effect.
    void unloadAudio(std::vector<std::string> files);

    std::uint16_t getNumberLoadedTextures() const { return numberLoadedTextures; }
    std::uint16_t getTotalNumberTextures() const { return totalNumberTextures; }
    // Finished loads as a fraction of requested ones, 0 to 1; 1 while nothing was requested.
    float getLoadingPercent() const;
    // True when every requested texture has finished loading (also before any request).
    bool isLoadTexturesDone() const { return numberLoadedTextures == totalNumberTextures; }

    // The sheet descriptions whose pictures have finished loading, in completion order.
    const std::vector<std::string>& getLoadedPlists() const { return loadedPlists; }

    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

private:
    ResourceManager() = default;
    ~ResourceManager() = default;

    // Stops holding problems back (the engine reports them as usual again) and hands over the
    // ones held, in order.
    std::vector<std::string> endHolding();
    // The completion of a request made now: it counts one load (and lists the sheet description,
    // when given) unless the counters have been cleared since.
    std::function<void(eng::Texture*)> countedCompletion(std::string plist = {});

    static ResourceManager* _instance;

    std::vector<std::string> loadedPlists;
    std::uint16_t numberLoadedTextures = 0;
    std::uint16_t totalNumberTextures = 0;
    // Raised by clearTextureCache: requests made before it belong to counters that are gone.
    std::uint32_t batch = 0;
    // Frames registered per sheet description by attachPlists.
    std::map<std::string, std::size_t> attachedFrames;
    // Problems with essential files held back since holdEssentialProblems, in order.
    std::vector<std::string> heldProblems;
};
