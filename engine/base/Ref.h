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

    // Adds one owner. Main thread only (checked in debug builds), like release.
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
    std::vector<Ref*> batch_;  // the objects being released by a drain
    bool draining_ = false;
};

// Lets createAutoreleased reach a protected constructor and init: a class that keeps them
// protected (so that it is only ever made through its create) declares `friend struct eng::Creation;`.
struct Creation {
    template <class T>
    static T* allocate() { return new (std::nothrow) T(); }
    template <class T, class... Args>
    static bool init(T* object, Args&&... args) { return object->init(std::forward<Args>(args)...); }
};

// The one way to make a shared engine object: allocates T without throwing, runs
// init(args...) and hands the creator's reference to the autorelease pool. Returns null when the
// allocation or init() fails; a failed object is deleted.
template <class T, class... Args>
T* createAutoreleased(Args&&... args) {
    T* object = Creation::allocate<T>();
    if (!object) return nullptr;
    if (!Creation::init(object, std::forward<Args>(args)...)) {
        object->release();
        return nullptr;
    }
    object->autorelease();
    return object;
}

// A retaining smart pointer: how every engine object that holds another owns it.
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
    // Reads as the plain pointer, so that lists of owned objects hand out T* and compare as such.
    operator T*() const { return p_; }

private:
    T* p_ = nullptr;
};

}  // namespace eng
