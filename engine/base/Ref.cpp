// Reference counting and the autorelease pool.
#include "engine/base/Ref.h"

#include <algorithm>
#include <cassert>
#include <thread>

namespace eng {

namespace {

#ifndef NDEBUG
// Counts are not atomic: only the main thread, the one that starts the program, may touch them.
const std::thread::id mainThread = std::this_thread::get_id();
bool onMainThread() { return std::this_thread::get_id() == mainThread; }
#endif

}  // namespace

Ref::~Ref() = default;

void Ref::retain() {
    assert(onMainThread() && "engine objects are shared on the main thread only");
    ++refs_;
}

void Ref::release() {
    assert(onMainThread() && "engine objects are shared on the main thread only");
    assert(refs_ > 0);
    if (--refs_ == 0) delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::instance().add(this);
    return this;
}

AutoreleasePool& AutoreleasePool::instance() {
    static AutoreleasePool pool;
    return pool;
}

void AutoreleasePool::add(Ref* object) { objects_.push_back(object); }

void AutoreleasePool::drain() {
    // Releasing may autorelease more objects (a destructor creating temporaries); those wait
    // for the next drain so that this loop never walks a growing list. The two lists trade
    // places and keep their room, so a frame's drain allocates nothing.
    if (draining_) return;
    draining_ = true;
    batch_.swap(objects_);
    for (Ref* object : batch_) object->release();
    batch_.clear();
    draining_ = false;
}

bool AutoreleasePool::contains(const Ref* object) const {
    return std::find(objects_.begin(), objects_.end(), object) != objects_.end();
}

}  // namespace eng
