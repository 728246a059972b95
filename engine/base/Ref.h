// Intrusive reference counting and the end-of-frame autorelease pool: the engine's ownership model.
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace eng {

// Base of every engine object that can be shared: nodes, actions, textures, frames.
// An object starts with a count of 1, owned by whoever created it. autorelease() hands that
// ownership to the pool, which releases it when the frame ends unless someone retained it.
class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    // Adds one owner.
    void retain();
    // Drops one owner; deletes the object when none is left.
    void release();
    // Hands the creator's reference to the current autorelease pool; returns this.
    Ref* autorelease();
    // Number of owners, the pool included.
    unsigned referenceCount() const { return refs_; }

protected:
    Ref() = default;
    virtual ~Ref();

private:
    unsigned refs_ = 1;
};

// Objects waiting for their autoreleased reference to be dropped at the end of the frame.
class AutoreleasePool {
public:
    static AutoreleasePool& instance();
    void add(Ref* object);
    // Releases every object added since the last drain, in the order they were added.
    void drain();
    bool contains(const Ref* object) const;
    std::size_t size() const { return objects_.size(); }

private:
    std::vector<Ref*> objects_;
};

// Finishes creating an object allocated with new (std::nothrow): runs `init(object)` (by default
// object->init()) and autoreleases it. Returns null when the allocation or the init failed; a failed
// object is deleted. Lets classes with protected constructors keep one create pattern.
template <class T, class Init>
T* adoptAutoreleased(T* object, Init&& init) {
    if (!object) return nullptr;
    if (!init(object)) {
        object->release();
        return nullptr;
    }
    object->autorelease();
    return object;
}

template <class T>
T* adoptAutoreleased(T* object) {
    return adoptAutoreleased(object, [](T* o) { return o->init(); });
}

// Allocates T without throwing, runs init(args...) and autoreleases it.
// Returns null when the allocation or init() fails; a failed object is deleted.
template <class T, class... Args>
T* createAutoreleased(Args&&... args) {
    T* object = new (std::nothrow) T();
    if (!object) return nullptr;
    if (!object->init(std::forward<Args>(args)...)) {
        object->release();
        return nullptr;
    }
    object->autorelease();
    return object;
}

// A retaining smart pointer for engine internals (caches, running actions).
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* p) : p_(p) { if (p_) p_->retain(); }
    RefPtr(const RefPtr& o) : p_(o.p_) { if (p_) p_->retain(); }
    RefPtr(RefPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ~RefPtr() { if (p_) p_->release(); }
    RefPtr& operator=(RefPtr o) noexcept { std::swap(p_, o.p_); return *this; }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const RefPtr& o) const { return p_ == o.p_; }

private:
    T* p_ = nullptr;
};

}  // namespace eng
