// Touch and key input: listeners bound to nodes, asked in scene-graph priority.
#pragma once

#include <functional>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/nodes/Node.h"

namespace eng {

// One finger (or the mouse) on the screen, in design units.
struct Touch {
    int id = 0;
    Vec2 location;
    Vec2 startLocation;
    Vec2 previousLocation;
};

// Key codes the game sees: the phone's back key and Escape both arrive as kKeyBack.
constexpr int kKeyBack = 6;

// Gets the touches that begin, move and end. A listener whose began-handler returns true claims
// the touch and gets its later moves and its end; when it swallows, no listener below it is asked.
class TouchListener : public Ref {
public:
    static TouchListener* create();
    bool init() { return true; }
    std::function<bool(Touch*)> onBegan;
    std::function<void(Touch*)> onMoved;
    std::function<void(Touch*)> onEnded;
    std::function<void(Touch*)> onCancelled;
    void setSwallowTouches(bool s) { swallow_ = s; }
    bool swallowsTouches() const { return swallow_; }
    void setEnabled(bool e) { enabled_ = e; }
    bool isEnabled() const { return enabled_; }
    Node* node() const { return node_; }

    // Engine internals.
    Node* node_ = nullptr;

private:
    bool swallow_ = false;
    bool enabled_ = true;
};

// Gets key releases (key codes; the back key and Escape as kKeyBack).
class KeyListener : public Ref {
public:
    static KeyListener* create();
    bool init() { return true; }
    std::function<void(int keyCode)> onReleased;
    Node* node() const { return node_; }
    Node* node_ = nullptr;
};

// Delivers input to listeners bound to nodes of the running scene. Priority follows drawing: the
// node drawn last (on top) is asked first; a node's own listener comes after those of the
// children drawn above it; several listeners of one node are asked in the order they were added.
// The order is worked out afresh at every touch that begins. Touch listeners of nodes that are
// hidden (or have a hidden ancestor) or that are not in the running scene are not asked; key
// listeners hear every key released while their node is in the running scene.
class InputDispatcher {
public:
    // The one dispatcher; the director hands it the running scene.
    static InputDispatcher& instance();
    // The root whose nodes' listeners are asked (the running scene), or null for none.
    void setRoot(Node* root) { root_ = root; }
    Node* root() const { return root_; }

    // Binds the listener to the node (retaining the listener) until removed or the node is gone.
    void addTouchListener(TouchListener* listener, Node* node);
    void addKeyListener(KeyListener* listener, Node* node);
    void removeListener(Ref* listener);
    // Removes every listener bound to the node; called by the node's destructor.
    void removeListenersOf(Node* node);

    // Delivers one touch phase at a point in design units, at once.
    void touchBegan(int id, Vec2 location);
    void touchMoved(int id, Vec2 location);
    void touchEnded(int id, Vec2 location);
    void touchCancelled(int id);
    void keyReleased(int keyCode);

    // While blocked (a scene transition) touches and keys are dropped; touches held are cancelled.
    void setBlocked(bool blocked);
    bool isBlocked() const { return blocked_; }
    void clear();

    std::size_t touchListenerCount() const { return touch_.size(); }
    // The nodes whose touch listeners a touch beginning now would ask, in the order it would ask
    // them (each node once): those of the running scene, not hidden, the one drawn on top first.
    std::vector<Node*> touchNodesInPriorityOrder();

private:
    struct Claim { int id; Touch touch; std::vector<RefPtr<TouchListener>> claimedBy; };
    std::vector<TouchListener*> orderedTouchListeners();
    Claim* claimFor(int id);

    std::vector<RefPtr<TouchListener>> touch_;
    std::vector<RefPtr<KeyListener>> keys_;
    std::vector<Claim> claims_;
    Node* root_ = nullptr;
    bool blocked_ = false;
};

}  // namespace eng
