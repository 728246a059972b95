// The scene-graph node: tree, geometry, cascading colour, actions, timers and lifecycle.
#include "engine/nodes/Node.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/actions/Action.h"
#include "engine/base/Files.h"
#include "engine/nodes/Scheduler.h"

namespace eng {

// Keeps a tree of reference-counted nodes and draws it from the root down. Geometry setters record
// a value and set a dirty flag; the local matrix and the child order are worked out later, when
// something asks for them. visit() combines the parent's transform, opacity and tint with the
// node's own and passes the result on. Actions, timers and the update flag live in a scheduler
// entry obtained through entryFor(), so the stopping methods return early when there is none.
// Enter and exit hooks may alter the tree, so those walks run over copies of the child list.
unsigned Node::nextArrival_ = 0;

namespace {

// Opacity and colour channels cascade by multiplication, truncated, from the root down.
std::uint8_t mul255(std::uint8_t a, std::uint8_t b) {
    // The product is formed in unsigned, so it cannot overflow a byte before the division. 255
    // leaves the other factor unchanged; 128 with 128 gives 16384 / 255 = 64.
    return static_cast<std::uint8_t>(static_cast<unsigned>(a) * b / 255u);
}

Color3B mulColor(Color3B a, Color3B b) { return {mul255(a.r, b.r), mul255(a.g, b.g), mul255(a.b, b.b)}; }

// Cosine and sine of a clockwise turn; quarter turns are exact so that boxes stay crisp.
void turn(float degrees, float& cosA, float& sinA) {
    // Not fmod, which slows down as the angle grows (a node turning for ever passes 80,000° within
    // the hour); in double precision this is exact for every float angle a game reaches.
    double whole = static_cast<double>(degrees);
    // Brings the angle into one turn so the exact cases below also catch negative and large
    // angles: −90 / 360 floors to −1, giving −90 + 360 = 270.
    if (whole < 0.0 || whole >= 360.0) whole -= 360.0 * std::floor(whole / 360.0);
    if (whole == 0.0) { cosA = 1; sinA = 0; return; }
    if (whole == 90.0) { cosA = 0; sinA = 1; return; }
    if (whole == 180.0) { cosA = -1; sinA = 0; return; }
    if (whole == 270.0) { cosA = 0; sinA = -1; return; }
    const double r = whole * std::numbers::pi / 180.0;
    cosA = static_cast<float>(std::cos(r));
    sinA = static_cast<float>(std::sin(r));
}

Scheduler& scheduler() { return Scheduler::instance(); }

std::vector<Node::GoneHook>& goneHooks() {
    static auto* hooks = new std::vector<Node::GoneHook>();  // never destroyed, like the scheduler
    return *hooks;
}

// Nodes made and not yet destroyed; main thread only, like every node.
long liveNodes = 0;

}  // namespace

Node::Node() { ++liveNodes; }

long Node::liveCount() { return liveNodes; }

Node::~Node() {
    --liveNodes;
    // The derived parts are already destroyed here, so a virtual call made by a hook reaches
    // Node's own version.
    for (GoneHook hook : goneHooks()) hook(this);
    scheduler().nodeDestroyed(this);
    // Children may outlive us when someone else holds them; they must not point back here.
    std::vector<RefPtr<Node>> kids;
    // The references are moved into a local list and released when it goes out of scope, after the
    // loop has cleared every parent pointer.
    kids.swap(children_);
    for (Node* child : kids) child->parent_ = nullptr;
}

void Node::addGoneHook(GoneHook hook) {
    auto& hooks = goneHooks();
    if (hook && std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

Node* Node::create() { return createAutoreleased<Node>(); }

bool Node::init() { return true; }

// --- tree ---

void Node::addChild(Node* child, int z) {
    if (!child) {
        warnOnce("Node::addChild: null child ignored");
        return;
    }
    if (child->parent_ || child == this) {
        warnOnce("Node::addChild: the node already has a parent; not added again");
        return;
    }
    // A parentless node can still be the root above this one. With B under A, B.addChild(A) passes
    // the check above, but the walk up from B meets A; accepting it would close a cycle of
    // parents.
    for (const Node* p = parent_; p; p = p->parent_) {
        if (p == child) {
            warnOnce("Node::addChild: a node cannot become a child of its own descendant");
            return;
        }
    }
    child->parent_ = this;
    child->z_ = z;
    // The stamp breaks ties between equal z values, so a later child sorts after its earlier
    // siblings.
    child->arrival_ = nextArrival_++;
    // Appending a child that sorts last keeps the order valid without a sort.
    if (!children_.empty() && children_.back()->z_ > z) childrenDirty_ = true;
    children_.emplace_back(child);
    // Runs last, so the child's enter hook already finds its parent set and itself in the list.
    if (running_) child->onEnter();
}

void Node::removeChild(Node* child, bool cleanupChild) {
    if (!child || child->parent_ != this) return;
    // Keep the child alive through its exit hook even if that hook drops other references.
    RefPtr<Node> guard(child);
    if (child->running_) child->onExit();
    if (cleanupChild) child->cleanup();
    // Looked up only now because the exit and cleanup hooks may have changed the list, which would
    // invalidate an earlier iterator.
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end() || child->parent_ != this) return;  // removed by its own hooks
    child->parent_ = nullptr;
    children_.erase(it);  // `guard` keeps the child alive past this
}

void Node::removeFromParent(bool cleanupSelf) {
    if (parent_) parent_->removeChild(this, cleanupSelf);
}

void Node::removeAllChildren(bool cleanupChildren) {
    std::vector<RefPtr<Node>> kids(children_.begin(), children_.end());
    // A child that a sibling's hook has already removed no longer has this node as parent, so
    // removeChild returns without doing anything.
    for (const RefPtr<Node>& child : kids) removeChild(child.get(), cleanupChildren);
}

const std::vector<RefPtr<Node>>& Node::children() {
    if (childrenDirty_) sortChildren();
    return children_;
}

void Node::sortChildren() {
    // std::sort is not stable; comparing arrival stamps for equal z keeps insertion order.
    std::sort(children_.begin(), children_.end(), [](const Node* l, const Node* r) {
        return l->z_ != r->z_ ? l->z_ < r->z_ : l->arrival_ < r->arrival_;
    });
    childrenDirty_ = false;
}

void Node::setZOrder(int z) {
    z_ = z;
    // A fresh stamp is taken even when z stays the same. With A and B both at z 0 and stamps 4 and
    // 5, A.setZOrder(0) gives A stamp 6, and the order becomes B, A.
    arrival_ = nextArrival_++;
    if (parent_) parent_->childrenDirty_ = true;
}

Node* Node::findByName(const std::string& name) {
    // Tests a child, then its whole subtree, before the next sibling; the node itself is not
    // tested.
    for (Node* child : children()) {
        if (child->name_ == name) return child;
        if (Node* found = child->findByName(name)) return found;
    }
    return nullptr;
}

// --- geometry ---

void Node::setPosition(Vec2 p) {
    position_ = p;
    markTransformDirty();
}

void Node::setAnchorPoint(Vec2 a) {
    anchor_ = a;
    markTransformDirty();
}

void Node::setContentSize(Size s) {
    size_ = s;
    markTransformDirty();
}

void Node::setScale(float sx, float sy) {
    scaleX_ = sx;
    scaleY_ = sy;
    markTransformDirty();
}

void Node::setRotation(float degrees) {
    rotation_ = degrees;
    markTransformDirty();
}

bool Node::isShown() const {
    for (const Node* n = this; n; n = n->parent_) {
        if (!n->visible_) return false;
    }
    return true;
}

// The cached matrix depends on this node's own fields alone, so moving a parent does not make its
// children's matrices stale.
const Transform& Node::nodeToParent() const {
    if (transformDirty_) {
        // translate(position) · rotate(clockwise) · scale · translate(−anchor in points)
        float cosA = 1, sinA = 0;
        turn(rotation_, cosA, sinA);
        Transform t;
        t.a = cosA * scaleX_;
        t.b = -sinA * scaleX_;
        t.c = sinA * scaleY_;
        t.d = cosA * scaleY_;
        const float ax = anchor_.x * size_.width, ay = anchor_.y * size_.height;
        // Chosen so that the anchor lands on the position. For size 100 × 40, anchor (0.5, 0.5)
        // and a 90° turn at scale 1, a = 0, b = −1, c = 1, d = 0, so tx = x − 20 and ty = y + 50.
        t.tx = position_.x - (t.a * ax + t.c * ay);
        t.ty = position_.y - (t.b * ax + t.d * ay);
        transform_ = t;
        transformDirty_ = false;
    }
    return transform_;
}

Transform Node::nodeToWorld() const {
    Transform t = nodeToParent();
    // Each ancestor's matrix goes on the left, so it applies after those below it. The product is
    // rebuilt on every call.
    for (const Node* p = parent_; p; p = p->parent_) t = p->nodeToParent() * t;
    return t;
}

Vec2 Node::convertToNodeSpace(Vec2 worldPoint) const { return nodeToWorld().inverse().apply(worldPoint); }

Vec2 Node::convertToWorldSpace(Vec2 nodePoint) const { return nodeToWorld().apply(nodePoint); }

Rect Node::boundingBox() const {
    return transformRect(Rect(0, 0, size_.width, size_.height), nodeToParent());
}

// --- colour ---

std::uint8_t Node::displayedOpacity() const {
    // Recurses to the root and multiplies on the way back, the same order as visit(), so
    // truncation gives the same result.
    return parent_ ? mul255(parent_->displayedOpacity(), opacity_) : mul255(255, opacity_);
}

Color3B Node::displayedColor() const {
    return parent_ ? mulColor(parent_->displayedColor(), color_) : mulColor(Color3B::white(), color_);
}

// --- actions ---

Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    SchedulerEntry* entry = scheduler().entryFor(this);
    for (const RefPtr<Action>& a : entry->actions) {
        if (a.get() == action) {
            warnOnce("Node::runAction: the action is already running on this node");
            return action;
        }
    }
    entry->actions.push_back(RefPtr<Action>(action));
    // Set before start(), together with the list entry, so both are in place when the action's own
    // code runs.
    action->startFrame_ = scheduler().frame();
    action->start(this);
    return action;
}

void Node::stopAction(Action* action) {
    if (!action || !schedulerEntry_) return;
    auto& list = schedulerEntry_->actions;
    auto it = std::find_if(list.begin(), list.end(), [&](const RefPtr<Action>& a) { return a.get() == action; });
    if (it == list.end()) return;
    RefPtr<Action> keep = *it;  // the list may be the action's last owner
    list.erase(it);
    keep->stop();
}

void Node::stopAllActions() {
    if (!schedulerEntry_) return;
    std::vector<RefPtr<Action>> stopped;
    // The list is emptied before any stop() runs, so an action started or stopped from there does
    // not disturb this loop.
    stopped.swap(schedulerEntry_->actions);
    for (const RefPtr<Action>& a : stopped) a->stop();
}

std::size_t Node::runningActionCount() const {
    if (!schedulerEntry_) return 0;
    // The list may still hold stopped or finished actions, so its size alone would count too many.
    return static_cast<std::size_t>(std::count_if(
        schedulerEntry_->actions.begin(), schedulerEntry_->actions.end(),
        [](const RefPtr<Action>& a) { return !a->isStopped() && !a->isDone(); }));
}

// --- per-frame hook and timers ---

void Node::scheduleUpdate() {
    SchedulerEntry* entry = scheduler().entryFor(this);
    // A repeated call leaves the first start frame in place.
    if (entry->update) return;
    entry->update = true;
    entry->updateStartFrame = scheduler().frame();
}

void Node::unscheduleUpdate() {
    if (schedulerEntry_) schedulerEntry_->update = false;
}

void Node::update(float) {}

void Node::scheduleOnce(std::function<void()> fn, float delay, const std::string& key) {
    if (!fn) return;
    SchedulerEntry* entry = scheduler().entryFor(this);
    std::vector<std::function<void()>> dropped;  // destroyed after the entry is consistent again
    for (SchedulerEntry::Timer& t : entry->timers) {
        if (!t.dead && t.key == key) {
            // A replaced timer is marked dead and stays in the vector, so the other timers keep
            // their places.
            t.dead = true;
            dropped.push_back(std::move(t.fn));
            // A moved-from std::function has an unspecified state, so it is cleared explicitly.
            t.fn = nullptr;
        }
    }
    // A negative, infinite or NaN delay counts as zero.
    const double d = std::isfinite(delay) && delay > 0 ? static_cast<double>(delay) : 0.0;
    entry->timers.push_back({key, std::move(fn), d, 0.0, scheduler().frame(), false});
}

void Node::unschedule(const std::string& key) {
    if (!schedulerEntry_) return;
    // Holds the callbacks until the loop is over, since destroying one may run destructors of
    // captured objects that call back into this node.
    std::vector<std::function<void()>> dropped;
    for (SchedulerEntry::Timer& t : schedulerEntry_->timers) {
        if (!t.dead && t.key == key) {
            t.dead = true;
            dropped.push_back(std::move(t.fn));
            t.fn = nullptr;
        }
    }
}

void Node::unscheduleAll() {
    if (!schedulerEntry_) return;
    schedulerEntry_->update = false;
    std::vector<std::function<void()>> dropped;
    for (SchedulerEntry::Timer& t : schedulerEntry_->timers) {
        if (!t.dead) {
            t.dead = true;
            dropped.push_back(std::move(t.fn));
            t.fn = nullptr;
        }
    }
}

void Node::cleanup() {
    stopAllActions();
    unscheduleAll();
    // The copy holds references, so children stay alive even if an overridden cleanup() removes
    // them.
    std::vector<RefPtr<Node>> kids(children_.begin(), children_.end());
    for (const RefPtr<Node>& child : kids) child->cleanup();
}

// --- lifecycle ---

void Node::onEnter() {
    // Children added from here on are entered by addChild itself, so walk the ones we have now.
    running_ = true;
    std::vector<RefPtr<Node>> kids(children_.begin(), children_.end());
    for (const RefPtr<Node>& child : kids) {
        // Hooks of earlier siblings may have removed or already entered this child, or taken this
        // node out of the scene; each case is checked before entering.
        if (child->parent_ == this && !child->running_ && running_) child->onEnter();
    }
}

void Node::onExit() {
    std::vector<RefPtr<Node>> kids(children_.begin(), children_.end());
    for (const RefPtr<Node>& child : kids) {
        if (child->parent_ == this && child->running_) child->onExit();
    }
    // Cleared after the children have left, the reverse of onEnter().
    running_ = false;
}

// --- drawing ---

void Node::visit(Renderer& renderer, const DrawState& parentState) {
    if (!visible_) return;
    DrawState state;
    state.transform = parentState.transform * nodeToParent();
    state.opacity = mul255(parentState.opacity, opacity_);
    state.color = mulColor(parentState.color, color_);
    if (childrenDirty_) sortChildren();
    // Indexes, not iterators: a draw hook may add children.
    std::size_t i = 0;
    // Stops at the first child with z 0 or more; the second loop goes on from the same index, so
    // the node's own content lands between the two groups.
    for (; i < children_.size() && children_[i]->z_ < 0; ++i) children_[i]->visit(renderer, state);
    draw(renderer, state);
    for (; i < children_.size(); ++i) children_[i]->visit(renderer, state);
}

void Node::draw(Renderer&, const DrawState&) {}

}  // namespace eng
