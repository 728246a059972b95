// Resource manager: counted asynchronous loads, sheet registration, frame and animation look-ups.
#include "app/ResourceManager.h"

#include <new>

#include "engine/actions/Actions.h"
#include "engine/audio/AudioEngine.h"
#include "engine/resources/Animation.h"
#include "engine/resources/SpriteFrame.h"
#include "engine/resources/Texture.h"

ResourceManager* ResourceManager::_instance = nullptr;

ResourceManager* ResourceManager::getInstance() {
    if (!_instance) _instance = new (std::nothrow) ResourceManager();
    return _instance;
}

void ResourceManager::loadPlists(std::string path, std::string ext, std::vector<std::string> names) {
    totalNumberTextures = static_cast<std::uint16_t>(totalNumberTextures + names.size());
    for (const std::string& name : names) {
        // Whatever the outcome (a missing picture too), the load counts as finished; a missing
        // sheet's frames are simply absent later.
        eng::TextureCache::instance().loadAsync(path + name + "." + ext, [this, path, name](eng::Texture*) {
            ++numberLoadedTextures;
            loadedPlists.push_back(path + name + ".plist");
        });
    }
}

void ResourceManager::attachPlists() {
    for (const std::string& plist : loadedPlists) eng::SpriteFrameCache::instance().addSheet(plist);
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
        eng::TextureCache::instance().loadAsync(path + name + "." + ext, [this](eng::Texture*) { ++numberLoadedTextures; });
}

void ResourceManager::loadTexture(std::string file) {
    ++totalNumberTextures;
    eng::TextureCache::instance().loadAsync(file, [this](eng::Texture*) { ++numberLoadedTextures; });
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
    numberLoadedTextures = 0;
    totalNumberTextures = 0;
    eng::TextureCache::instance().removeAll();
}

eng::SpriteFrame* ResourceManager::getFrame(std::string name, std::string ext) {
    return eng::SpriteFrameCache::instance().find(name + "." + ext);
}

void ResourceManager::attachAnimation(std::string name, std::string prefix, int from, int to, float delay) {
    if (eng::AnimationCache::instance().find(name)) return;
    std::vector<eng::SpriteFrame*> frames;
    for (long long i = from; i <= to; ++i) {
        eng::SpriteFrame* frame = eng::SpriteFrameCache::instance().find(prefix + std::to_string(i) + ".png");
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
    if (totalNumberTextures == 0) return 1.0f;
    return static_cast<float>(numberLoadedTextures) / static_cast<float>(totalNumberTextures);
}
