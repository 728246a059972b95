// Resource manager: counted asynchronous loads, sheet registration, frame and animation look-ups.
#include "app/ResourceManager.h"

#include <algorithm>
#include <filesystem>
#include <new>

#include "engine/actions/Actions.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Files.h"
#include "engine/resources/Animation.h"
#include "engine/resources/BitmapFont.h"
#include "engine/resources/Problems.h"
#include "engine/resources/SpriteFrame.h"
#include "engine/resources/Texture.h"

// Counts texture requests and completions and turns loaded sheets into frames. loadPlists or
// loadTextures raises the total and gives each request a completion from countedCompletion, which
// raises the loaded count and lists a sheet's description; attachPlists then registers the listed
// sheets, and checkEssentials relies on the frame counts it leaves behind. A call to
// holdEssentialProblems beforehand collects the reasons that checkEssentials quotes.
// clearTextureCache resets the counters and sheet lists and makes older completions void. Frame
// and animation look-ups go straight to the engine's caches.
ResourceManager* ResourceManager::_instance = nullptr;

namespace {

// The score font's page picture, as fonts/font.fnt names it.
constexpr const char* kScoreFontPage = "fonts/font.png";
// How many of the held-back problems the message of an unplayable game quotes.
constexpr std::size_t kQuoted = 3;

// An essential sheet's picture and description, as asset paths.
std::string sheetPicture(const std::string& sheet) { return ResourceManager::kSheetFolder + sheet + ".png"; }
std::string sheetDescription(const std::string& sheet) { return ResourceManager::kSheetFolder + sheet + ".plist"; }

// The separator goes in only once the result holds text: "a" and "b" with ", " give "a, b", and an
// empty list gives an empty string.
std::string joined(const std::vector<std::string>& items, const char* between) {
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : between) + item;
    return out;
}

}  // namespace

ResourceManager* ResourceManager::getInstance() {
    // The non-throwing new leaves the pointer null when memory runs out, so a caller can get null
    // and the next call tries again.
    if (!_instance) _instance = new (std::nothrow) ResourceManager();
    return _instance;
}

const std::vector<std::string>& ResourceManager::essentialSheets() {
    static const std::vector<std::string> sheets = {"objs1", "objs0", "objs2"};
    return sheets;
}

const std::vector<std::string>& ResourceManager::essentialFiles() {
    // Built once, on the first call: two paths for each of the three sheets plus two for the font,
    // eight in all.
    static const std::vector<std::string> files = [] {
        std::vector<std::string> out;
        for (const std::string& sheet : essentialSheets()) {
            out.push_back(sheetPicture(sheet));
            out.push_back(sheetDescription(sheet));
        }
        out.push_back(kScoreFont);
        out.push_back(kScoreFontPage);
        return out;
    }();
    return files;
}

std::optional<std::string> ResourceManager::assetFolderProblem(const std::string& folder) {
    namespace fs = std::filesystem;
    // With an error code passed in, the file system tests return false instead of throwing, so a
    // path that cannot be examined counts as missing.
    std::error_code ignored;
    if (folder.empty() || !fs::is_directory(folder, ignored)) {
        const std::string named = folder.empty() ? std::string("\"\"") : folder;
        return "the game's pictures are missing from " + named + " (no such folder)";
    }
    std::vector<std::string> missing;
    for (const std::string& file : essentialFiles()) {
        if (!fs::is_regular_file(fs::path(folder) / file, ignored)) missing.push_back(file);
    }
    if (missing.empty()) return std::nullopt;
    // When all eight are missing, only the folder is named; with fewer, say two, the message below
    // lists just those.
    if (missing.size() == essentialFiles().size()) return "the game's pictures are missing from " + folder;
    return "the game's pictures are incomplete in " + folder + ": " + joined(missing, ", ") + " missing";
}

void ResourceManager::holdEssentialProblems() {
    heldProblems.clear();
    // The asset must match an essential path exactly to be held. A message already held is
    // dropped, so a repeated problem is quoted once.
    eng::setProblemReporter([this](const std::string& asset, const std::string& message) {
        const std::vector<std::string>& essential = essentialFiles();
        if (std::find(essential.begin(), essential.end(), asset) == essential.end()) {
            eng::warnOnce(message);
        } else if (std::find(heldProblems.begin(), heldProblems.end(), message) == heldProblems.end()) {
            heldProblems.push_back(message);
        }
    });
}

// Run this after attachPlists: the frame counts are written there, and without them a sheet with a
// loaded picture is still listed as unusable, by its description.
std::optional<std::string> ResourceManager::checkEssentials() {
    std::vector<std::string> unusable;
    for (const std::string& sheet : essentialSheets()) {
        const std::string picture = sheetPicture(sheet);
        const std::string plist = sheetDescription(sheet);
        const auto attached = attachedFrames.find(plist);
        if (!eng::TextureCache::instance().find(picture)) unusable.push_back(picture);
        else if (attached == attachedFrames.end() || attached->second == 0) unusable.push_back(plist);
    }
    // Read here, while problems are still held: the title screen's labels use it next.
    if (eng::BitmapFont* font = eng::BitmapFont::load(kScoreFont)) {
        // The loop below never runs for a font without pages, so that case needs its own test.
        if (font->pageCount() == 0) unusable.push_back(kScoreFont);
        for (int i = 0; i < font->pageCount(); ++i) {
            if (!font->page(i)) unusable.push_back(font->pageFile(i).empty() ? kScoreFont : font->pageFile(i));
        }
    } else {
        unusable.push_back(kScoreFont);
    }

    if (unusable.empty()) {
        // A sheet that lost a frame or two still serves: what it lost is said as usual.
        releaseHeldProblems();
        return std::nullopt;
    }
    // Taking the messages also restores normal reporting, so the holding ends on this path too.
    std::vector<std::string> held = endHolding();
    // A picture refused before the holding began (an earlier load) was reported then: its reason
    // is quoted again here.
    if (held.empty()) {
        for (const std::string& file : unusable) {
            const auto why = eng::TextureCache::instance().refusal(file);
            if (why) held.push_back("picture " + file + ": " + *why);
        }
    }
    std::string message = "the game cannot be played without " + joined(unusable, ", ");
    if (!held.empty()) {
        // With five held messages, more is 2: the resize keeps the first three and the text adds
        // "; 2 more problems".
        const std::size_t more = held.size() > kQuoted ? held.size() - kQuoted : 0;
        held.resize(held.size() - more);
        message += " (" + joined(held, "; ") + (more ? "; " + std::to_string(more) + " more problems" : "") + ")";
    }
    return message + "; reinstall the game (its files are in " + eng::Files::assetRoot() + ")";
}

void ResourceManager::loadPlists(std::string path, std::string ext, std::vector<std::string> names) {
    // The total grows by the whole list before the first request, so the two counters cannot meet
    // between two loads of it. It is 16 bits wide and wraps above 65535.
    totalNumberTextures = static_cast<std::uint16_t>(totalNumberTextures + names.size());
    for (const std::string& name : names) {
        // Whatever the outcome (a missing picture too), the load counts as finished; a missing
        // sheet's frames are simply absent later.
        eng::TextureCache::instance().loadAsync(path + name + "." + ext, countedCompletion(path + name + ".plist"));
    }
}

std::function<void(eng::Texture*)> ResourceManager::countedCompletion(std::string plist) {
    // The batch number is copied when the request is made. A request from batch 0 that completes
    // after clearTextureCache has raised the number to 1 returns without counting.
    return [this, requestBatch = batch, plist = std::move(plist)](eng::Texture*) {
        if (requestBatch != batch) return;
        ++numberLoadedTextures;
        if (!plist.empty()) loadedPlists.push_back(plist);
    };
}

std::vector<std::string> ResourceManager::endHolding() {
    std::vector<std::string> held;
    // The swap leaves the member empty, so nothing held is handed over twice.
    held.swap(heldProblems);
    eng::setProblemReporter({});
    return held;
}

void ResourceManager::releaseHeldProblems() {
    // endHolding has finished before the loop starts, so the reporter is already reset when the
    // first warning is written.
    for (const std::string& message : endHolding()) eng::warnOnce(message);
}

void ResourceManager::attachPlists() {
    // The list is kept, so a second call passes the same sheets to addSheet again and overwrites
    // their counts.
    for (const std::string& plist : loadedPlists)
        attachedFrames[plist] = eng::SpriteFrameCache::instance().addSheet(plist);
}

void ResourceManager::unloadPlists(std::string path, std::string ext, std::vector<std::string> names) {
    for (const std::string& name : names) {
        const std::string image = path + name + "." + ext;
        if (!eng::TextureCache::instance().find(image)) break;
        eng::TextureCache::instance().remove(image);
        --numberLoadedTextures;
        eng::SpriteFrameCache::instance().removeSheet(path + name + ".plist");
    }
}

void ResourceManager::loadTextures(std::string path, std::string ext, std::vector<std::string> names) {
    totalNumberTextures = static_cast<std::uint16_t>(totalNumberTextures + names.size());
    for (const std::string& name : names)
        eng::TextureCache::instance().loadAsync(path + name + "." + ext, countedCompletion());
}

void ResourceManager::loadTexture(std::string file) {
    ++totalNumberTextures;
    eng::TextureCache::instance().loadAsync(file, countedCompletion());
}

void ResourceManager::loadTextures(std::vector<std::string> files) {
    for (std::string& file : files) loadTexture(std::move(file));
}

void ResourceManager::unloadTextures(std::string path, std::string ext, std::vector<std::string> names) {
    for (const std::string& name : names) {
        const std::string image = path + name + "." + ext;
        if (!eng::TextureCache::instance().find(image)) break;
        eng::TextureCache::instance().remove(image);
        --numberLoadedTextures;
    }
}

eng::Texture* ResourceManager::getTexture(std::string key) { return eng::TextureCache::instance().find(key); }

void ResourceManager::clearTextureCache() {
    loadedPlists.clear();
    attachedFrames.clear();
    numberLoadedTextures = 0;
    totalNumberTextures = 0;
    // Raised before the cache is emptied, so an older completion that arrives from here on no
    // longer matches and leaves the zeroed counters alone.
    ++batch;
    eng::TextureCache::instance().removeAll();
}

eng::SpriteFrame* ResourceManager::getFrame(std::string name, std::string ext) {
    return eng::SpriteFrameCache::instance().get(name + "." + ext);
}

void ResourceManager::attachAnimation(std::string name, std::string prefix, int from, int to, float delay) {
    // An existing animation is kept; call removeAnimation first to register other frames or
    // another delay under the same name.
    if (eng::AnimationCache::instance().find(name)) return;
    std::vector<eng::SpriteFrame*> frames;
    // The wide counter can step past the largest int, so the loop ends even when to has that
    // value.
    for (long long i = from; i <= to; ++i) {
        eng::SpriteFrame* frame = eng::SpriteFrameCache::instance().get(prefix + std::to_string(i) + ".png");
        if (!frame) return;  // one missing frame: register nothing
        frames.push_back(frame);
    }
    // An empty range gives no animation, so nothing is registered for to < from.
    eng::Animation* animation = eng::Animation::create(frames, delay);
    if (animation) eng::AnimationCache::instance().add(name, animation);
}

void ResourceManager::removeAnimation(std::string name) { eng::AnimationCache::instance().remove(name); }

void ResourceManager::clearAllAnimation() { eng::AnimationCache::instance().removeAll(); }

eng::Action* ResourceManager::getAnimate(std::string name) {
    eng::Animation* animation = eng::AnimationCache::instance().find(name);
    return animation ? eng::FrameAnimation::create(animation) : nullptr;
}

void ResourceManager::loadAudio(int kind, std::vector<std::string> files) {
    for (const std::string& file : files) {
        if (kind == 0) eng::AudioEngine::instance().preloadEffect(file);
        else eng::AudioEngine::instance().preloadMusic(file);
    }
}

void ResourceManager::unloadAudio(std::vector<std::string> files) {
    for (const std::string& file : files) eng::AudioEngine::instance().unloadEffect(file);
}

float ResourceManager::getLoadingPercent() const {
    // Avoids dividing zero by zero. With requests made, 3 finished of 12 give 0.25.
    if (totalNumberTextures == 0) return 1.0f;
    return static_cast<float>(numberLoadedTextures) / static_cast<float>(totalNumberTextures);
}
