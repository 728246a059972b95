// The scene-graph node: geometry, children, cascading opacity and tint, actions and timers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace eng {

class Action;
class Renderer;

// What a parent hands down while drawing: the node-to-view transform and the cascaded colour.
struct DrawState {
    Transform transform;      // node space to design space
    std::uint8_t opacity = 255;
    Color3B color = Color3B::white();
};

// A node of the scene graph. A parent retains its children; children are drawn in z-order, ties
// in the order they were added. Actions, timers and the per-frame hook advance only while the
// node is part of the running scene.
class Node : public Ref {
public:
    // A new empty node, autoreleased; null when allocation fails.
    static Node* create();
    // Initialisation hook run by create(); subclasses call the base first. Returns success.
    virtual bool init();

    // --- tree ---
    // Adds a child at z-order z; a child that already has a parent is refused with a warning.
    void addChild(Node* child, int z = 0);
    // Removes a child; with cleanup its actions and timers (and those of its descendants) stop.
    void removeChild(Node* child, bool cleanup = true);
    // Removes this node from its parent, if any.
    void removeFromParent(bool cleanup = true);
    void removeAllChildren(bool cleanup = true);
    Node* parent() const { return parent_; }
    // Children in drawing order (z-order, ties in insertion order); each reads as a Node*.
    const std::vector<RefPtr<Node>>& children();
    std::size_t childCount() const { return children_.size(); }
    int zOrder() const { return z_; }
    // Changes this node's z-order among its siblings; among equals it then counts as added last
    // (drawn above them).
    void setZOrder(int z);
    // A free-form name, for finding nodes in tests and tools.
    void setName(const std::string& name) { name_ = name; }
    const std::string& name() const { return name_; }
    // First descendant (depth first, drawing order) with that name, or null.
    Node* findByName(const std::string& name);

    // --- geometry ---
    void setPosition(Vec2 p);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    Vec2 position() const { return position_; }
    // The anchor is the point of the content (0..1 on each axis) that sits at the position and
    // around which the node scales and turns.
    void setAnchorPoint(Vec2 a);
    Vec2 anchorPoint() const { return anchor_; }
    void setContentSize(Size s);
    Size contentSize() const { return size_; }
    void setScale(float s) { setScale(s, s); }
    void setScale(float sx, float sy);
    void setScaleX(float sx) { setScale(sx, scaleY_); }
    void setScaleY(float sy) { setScale(scaleX_, sy); }
    float scaleX() const { return scaleX_; }
    float scaleY() const { return scaleY_; }
    // Scale when both axes agree; the x scale otherwise.
    float scale() const { return scaleX_; }
    // Rotation in degrees, clockwise on screen.
    void setRotation(float degrees);
    float rotation() const { return rotation_; }
    void setVisible(bool v) { visible_ = v; }
    bool isVisible() const { return visible_; }
    // True when this node and all its ancestors are visible.
    bool isShown() const;

    // The transform from this node's space to its parent's.
    const Transform& nodeToParent() const;
    // The transform from this node's space to design (world) space.
    Transform nodeToWorld() const;
    Vec2 convertToNodeSpace(Vec2 worldPoint) const;
    Vec2 convertToWorldSpace(Vec2 nodePoint) const;
    // The axis-aligned box of the transformed content rectangle, in the parent's space.
    Rect boundingBox() const;

    // --- colour; both cascade to the children ---
    void setOpacity(std::uint8_t o) { opacity_ = o; }
    std::uint8_t opacity() const { return opacity_; }
    void setColor(Color3B c) { color_ = c; }
    Color3B color() const { return color_; }
    // Opacity and tint as drawn: this node's multiplied by every ancestor's.
    std::uint8_t displayedOpacity() const;
    Color3B displayedColor() const;

    // --- actions ---
    // Starts an action on this node and returns it; null is ignored and returns null.
    Action* runAction(Action* action);
    void stopAction(Action* action);
    void stopAllActions();
    // Actions started and not yet finished or stopped.
    std::size_t runningActionCount() const;

    // --- per-frame hook and timers ---
    // Calls update(dt) once per frame while the node is running.
    void scheduleUpdate();
    void unscheduleUpdate();
    // Per-frame hook; the base does nothing.
    virtual void update(float dt);
    // Calls fn once, `delay` seconds from now; a timer with the same key is replaced.
    void scheduleOnce(std::function<void()> fn, float delay, const std::string& key);
    void unschedule(const std::string& key);
    // Stops the per-frame hook and every timer.
    void unscheduleAll();
    // Stops actions and timers of this node and all its descendants.
    virtual void cleanup();

    // --- lifecycle ---
    // Enter hook: called when the node joins the running scene; subclasses call the base first.
    virtual void onEnter();
    // Exit hook: called when the node leaves the running scene.
    virtual void onExit();
    bool isRunning() const { return running_; }

    // --- drawing ---
    // Draws this node and its children (z < 0 below it, the others above); a hidden node draws
    // nothing, children included. Called by the director each frame with the parent's state.
    void visit(Renderer& renderer, const DrawState& parentState);
    // Draws this node's own content; `state` is this node's own: its node-to-design transform and
    // its displayed opacity and colour. The base draws nothing.
    virtual void draw(Renderer& renderer, const DrawState& state);

    // --- engine internals ---
    struct SchedulerEntry;
    SchedulerEntry* schedulerEntry_ = nullptr;  // owned by the scheduler
    // Layers above the scene graph (input) learn here that a node is gone, to drop what they had
    // bound to it. Called from every node's destructor; a hook is added once.
    using GoneHook = void (*)(Node*);
    static void addGoneHook(GoneHook hook);

    // Nodes alive now (made and not yet destroyed), for measuring memory over long runs.
    static long liveCount();

protected:
    friend struct Creation;
    Node();
    ~Node() override;

private:
    void sortChildren();
    void markTransformDirty() { transformDirty_ = true; }

    Node* parent_ = nullptr;
    std::vector<RefPtr<Node>> children_;
    bool childrenDirty_ = false;
    int z_ = 0;
    unsigned arrival_ = 0;
    static unsigned nextArrival_;
    std::string name_;

    Vec2 position_;
    Vec2 anchor_;
    Size size_;
    float scaleX_ = 1, scaleY_ = 1;
    float rotation_ = 0;
    bool visible_ = true;
    std::uint8_t opacity_ = 255;
    Color3B color_ = Color3B::white();
    mutable Transform transform_;
    mutable bool transformDirty_ = true;
    bool running_ = false;
};

}  // namespace eng
