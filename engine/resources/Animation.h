// Frame animations and the cache that keeps them by name.
#pragma once

#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/resources/SpriteFrame.h"

namespace eng {

// A list of frames shown one after the other, `delay` seconds each, played once.
class Animation : public Ref {
public:
    // Null when the list is empty or allocation fails.
    static Animation* create(const std::vector<SpriteFrame*>& frames, float delay);
    bool init(const std::vector<SpriteFrame*>& frames, float delay);
    const std::vector<RefPtr<SpriteFrame>>& frames() const { return frames_; }
    float delayPerFrame() const { return delay_; }
    double duration() const { return delay_ * static_cast<double>(frames_.size()); }

private:
    std::vector<RefPtr<SpriteFrame>> frames_;
    float delay_ = 0;
};

class AnimationCache {
public:
    static AnimationCache& instance();
    void add(const std::string& name, Animation* animation);
    Animation* find(const std::string& name) const;
    void remove(const std::string& name);
    void removeAll();
    std::size_t size() const;

private:
    AnimationCache() = default;
    struct Impl;
    Impl& impl() const;
};

}  // namespace eng
