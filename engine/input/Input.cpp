// Touch and key dispatch in scene-graph priority: what is drawn on top is asked first.
#include "engine/input/Input.h"

#include <algorithm>
#include <unordered_map>


namespace eng {

TouchListener* TouchListener::create() { return createAutoreleased<TouchListener>(); }

KeyListener* KeyListener::create() { return createAutoreleased<KeyListener>(); }

namespace {

// Walks the subtree in drawing order and appends each node's listeners (in the order they were
// added) as the node is drawn. Hidden subtrees are skipped when `skipHidden`.
template <class L>
void collect(Node* node, const std::unordered_map<Node*, std::vector<L*>>& byNode, bool skipHidden,
             std::vector<L*>& out) {
    if (skipHidden && !node->isVisible()) return;
    const auto& kids = node->children();
    std::size_t i = 0;
    for (; i < kids.size() && kids[i]->zOrder() < 0; ++i) collect(kids[i], byNode, skipHidden, out);
    auto it = byNode.find(node);
    if (it != byNode.end()) {
        // Reversed here so that, once the whole list is reversed, a node's listeners come in the
        // order they were added.
        out.insert(out.end(), it->second.rbegin(), it->second.rend());
    }
    for (; i < kids.size(); ++i) collect(kids[i], byNode, skipHidden, out);
}

// The listeners bound to nodes of the running scene, the one drawn last first.
template <class L>
std::vector<RefPtr<L>> inPriorityOrder(Node* scene, const std::vector<RefPtr<L>>& all, bool skipHidden) {
    std::vector<RefPtr<L>> ordered;
    if (!scene || all.empty()) return ordered;
    std::unordered_map<Node*, std::vector<L*>> byNode;
    for (const RefPtr<L>& l : all) {
        if (l->node_) byNode[l->node_].push_back(l.get());
    }
    std::vector<L*> drawn;
    collect(scene, byNode, skipHidden, drawn);
    ordered.reserve(drawn.size());
    for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) ordered.emplace_back(*it);
    return ordered;
}

// Removes the matching listeners; their last references drop only after the list is consistent,
// since a listener's handlers may own nodes whose destructors come back here.
template <class L, class Pred>
void removeWhere(std::vector<RefPtr<L>>& list, Pred pred, std::vector<RefPtr<Ref>>& graveyard) {
    for (auto it = list.begin(); it != list.end();) {
        if (pred(it->get())) {
            (*it)->node_ = nullptr;
            graveyard.emplace_back(it->get());
            it = list.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

InputDispatcher& InputDispatcher::instance() {
    // Never destroyed: nodes destroyed during static destruction still tell it they are gone.
    static InputDispatcher* dispatcher = [] {
        Node::addGoneHook([](Node* node) { InputDispatcher::instance().removeListenersOf(node); });
        return new InputDispatcher();
    }();
    return *dispatcher;
}

std::vector<TouchListener*> InputDispatcher::orderedTouchListeners() {
    std::vector<TouchListener*> out;
    for (const RefPtr<TouchListener>& l : inPriorityOrder(root_, touch_, true)) out.push_back(l.get());
    return out;
}

std::vector<Node*> InputDispatcher::touchNodesInPriorityOrder() {
    std::vector<Node*> out;
    for (TouchListener* l : orderedTouchListeners()) {
        if (std::find(out.begin(), out.end(), l->node_) == out.end()) out.push_back(l->node_);
    }
    return out;
}

InputDispatcher::Claim* InputDispatcher::claimFor(int id) {
    for (Claim& c : claims_) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

void InputDispatcher::addTouchListener(TouchListener* listener, Node* node) {
    if (!listener || !node) return;
    if (listener->node_) return;  // already bound
    listener->node_ = node;
    touch_.emplace_back(listener);
}

void InputDispatcher::addKeyListener(KeyListener* listener, Node* node) {
    if (!listener || !node) return;
    if (listener->node_) return;
    listener->node_ = node;
    keys_.emplace_back(listener);
}

void InputDispatcher::removeListener(Ref* listener) {
    if (!listener) return;
    std::vector<RefPtr<Ref>> graveyard;
    removeWhere(touch_, [&](TouchListener* l) { return l == listener; }, graveyard);
    removeWhere(keys_, [&](KeyListener* l) { return l == listener; }, graveyard);
    for (Claim& c : claims_) {
        std::erase_if(c.claimedBy, [&](const RefPtr<TouchListener>& l) {
            if (l.get() != listener) return false;
            graveyard.emplace_back(l.get());
            return true;
        });
    }
}

void InputDispatcher::removeListenersOf(Node* node) {
    if (!node) return;
    std::vector<RefPtr<Ref>> graveyard;
    removeWhere(touch_, [&](TouchListener* l) { return l->node_ == node; }, graveyard);
    removeWhere(keys_, [&](KeyListener* l) { return l->node_ == node; }, graveyard);
    for (Claim& c : claims_) {
        std::erase_if(c.claimedBy, [&](const RefPtr<TouchListener>& l) {
            if (l->node_) return false;
            graveyard.emplace_back(l.get());
            return true;
        });
    }
}

void InputDispatcher::touchBegan(int id, Vec2 location) {
    if (blocked_) return;
    // A finger that begins again without having ended first: its old claim is cancelled.
    if (claimFor(id)) touchCancelled(id);
    Claim claim{id, Touch{id, location, location, location}, {}};
    for (const RefPtr<TouchListener>& l : inPriorityOrder(root_, touch_, true)) {
        if (!l->node_ || !l->isEnabled() || !l->onBegan) continue;  // removed meanwhile, or off
        Touch touch = claim.touch;
        if (!l->onBegan(&touch)) continue;
        if (!l->node_) continue;
        claim.claimedBy.push_back(l);
        if (l->swallowsTouches() || blocked_) break;
    }
    if (claim.claimedBy.empty()) return;
    claims_.push_back(std::move(claim));
    // A handler that started a transition blocked input: the touch it just claimed ends here.
    if (blocked_) touchCancelled(id);
}

void InputDispatcher::touchMoved(int id, Vec2 location) {
    if (blocked_) return;
    Claim* claim = claimFor(id);
    if (!claim) return;
    claim->touch.previousLocation = claim->touch.location;
    claim->touch.location = location;
    const Touch touch = claim->touch;
    const std::vector<RefPtr<TouchListener>> claimers = claim->claimedBy;
    for (const RefPtr<TouchListener>& l : claimers) {
        if (!l->node_ || !l->onMoved) continue;
        Touch copy = touch;
        l->onMoved(&copy);
    }
}

void InputDispatcher::touchEnded(int id, Vec2 location) {
    if (blocked_) return;
    auto it = std::find_if(claims_.begin(), claims_.end(), [&](const Claim& c) { return c.id == id; });
    if (it == claims_.end()) return;
    Claim claim = std::move(*it);
    claims_.erase(it);
    claim.touch.previousLocation = claim.touch.location;
    claim.touch.location = location;
    for (const RefPtr<TouchListener>& l : claim.claimedBy) {
        if (!l->node_ || !l->onEnded) continue;
        Touch copy = claim.touch;
        l->onEnded(&copy);
    }
}

void InputDispatcher::touchCancelled(int id) {
    auto it = std::find_if(claims_.begin(), claims_.end(), [&](const Claim& c) { return c.id == id; });
    if (it == claims_.end()) return;
    Claim claim = std::move(*it);
    claims_.erase(it);
    for (const RefPtr<TouchListener>& l : claim.claimedBy) {
        if (!l->node_ || !l->onCancelled) continue;
        Touch copy = claim.touch;
        l->onCancelled(&copy);
    }
}

void InputDispatcher::keyReleased(int keyCode) {
    if (blocked_) return;
    // Every key listener of the running scene hears the key, hidden or not.
    for (const RefPtr<KeyListener>& l : inPriorityOrder(root_, keys_, false)) {
        if (!l->node_ || !l->onReleased) continue;
        l->onReleased(keyCode);
    }
}

void InputDispatcher::setBlocked(bool blocked) {
    blocked_ = blocked;
    if (!blocked) return;
    std::vector<int> held;
    for (const Claim& c : claims_) held.push_back(c.id);
    for (int id : held) touchCancelled(id);
}

void InputDispatcher::clear() {
    std::vector<RefPtr<Ref>> graveyard;
    removeWhere(touch_, [](TouchListener*) { return true; }, graveyard);
    removeWhere(keys_, [](KeyListener*) { return true; }, graveyard);
    std::vector<Claim> claims;
    claims.swap(claims_);
    blocked_ = false;
}

}  // namespace eng
