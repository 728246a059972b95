// Frame animations and the cache that keeps them by name.
#include "engine/resources/Animation.h"

#include <cmath>
#include <map>

#include "engine/resources/SpriteFrame.h"

namespace eng {

// Builds frame animations that hold counted references to their frames, and keeps them by name in
// one map shared by the whole process. What the map holds stays alive until its name is removed or
// given to another animation; lookups hand out plain pointers.
Animation* Animation::create(const std::vector<SpriteFrame*>& frames, float delay) {
    return createAutoreleased<Animation>(frames, delay);
}

bool Animation::init(const std::vector<SpriteFrame*>& frames, float delay) {
    // NaN compares false with 0, so it needs the finite test; a delay of 0 passes.
    if (frames.empty() || !std::isfinite(delay) || delay < 0) return false;
    for (SpriteFrame* f : frames) {
        if (!f) return false;
    }
    frames_.assign(frames.begin(), frames.end());
    delay_ = delay;
    return true;
}

struct AnimationCache::Impl {
    std::map<std::string, RefPtr<Animation>> animations;
};

AnimationCache& AnimationCache::instance() {
    static AnimationCache cache;
    return cache;
}

AnimationCache::Impl& AnimationCache::impl() const {
    // Never destroyed: what it holds may reach other caches while the program ends.
    static Impl* impl = new Impl();
    return *impl;
}

void AnimationCache::add(const std::string& name, Animation* animation) {
    // A null animation leaves what the name already holds; a real one replaces it.
    if (animation) impl().animations[name] = RefPtr<Animation>(animation);
}

Animation* AnimationCache::find(const std::string& name) const {
    const auto it = impl().animations.find(name);
    return it == impl().animations.end() ? nullptr : it->second.get();
}

void AnimationCache::remove(const std::string& name) { impl().animations.erase(name); }

void AnimationCache::removeAll() { impl().animations.clear(); }

std::size_t AnimationCache::size() const { return impl().animations.size(); }

}  // namespace eng
