// The scene graph: transforms, boxes, conversions, z-order, cascading colour, lifecycle, ownership.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/actions/Actions.h"
#include "engine/drawing/Renderer.h"
#include "support/EngineFixture.h"

namespace {

using namespace eng;
using enginetest::EngineTest;
using enginetest::Probe;

// Checks the scene graph in three groups: geometry on bare nodes, drawing and tree order through a
// software renderer, and lifecycle and ownership under a running scene. Float results are compared
// through this helper with a tolerance of 0.001, which absorbs the rounding of rotations. A
// created node starts with one reference held by the autorelease pool, so tests that step no
// frames drain the pool themselves. Tests that do step frames lose that reference at the end of
// the first one, and from then on a parent or a RefPtr must keep the node alive.
void expectNear(Vec2 got, Vec2 want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-3) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3) << what;
}

// --- transforms and boxes ---

struct GeometryCase {
    std::string name;
    Vec2 position, anchor;
    Size size;
    float sx, sy, rotation;
    Vec2 localPoint, parentPoint;  // localPoint maps to parentPoint
    // The smallest upright rectangle around the content, in the parent's space. Its size is never
    // negative, even for a flipped node.
    Rect box;
};

// A point maps by taking away anchor times size, scaling, rotating and then adding the position.
// For scaleAboutCentre, (0, 0) becomes (-25, -20), then (-50, -40), then (50, 160). For
// rotate90Centre, (50, 20) becomes (25, 0), turns to (0, -25) and lands at (100, 175).
const GeometryCase kGeometry[] = {
    {"plain", {100, 200}, {0, 0}, {50, 40}, 1, 1, 0, {0, 0}, {100, 200}, {100, 200, 50, 40}},
    {"anchorCentre", {100, 200}, {0.5f, 0.5f}, {50, 40}, 1, 1, 0, {0, 0}, {75, 180}, {75, 180, 50, 40}},
    {"anchorTopRight", {100, 200}, {1, 1}, {50, 40}, 1, 1, 0, {50, 40}, {100, 200}, {50, 160, 50, 40}},
    {"scaleAboutCentre", {100, 200}, {0.5f, 0.5f}, {50, 40}, 2, 2, 0, {0, 0}, {50, 160}, {50, 160, 100, 80}},
    {"scaleXY", {0, 0}, {0, 0}, {10, 10}, 3, 0.5f, 0, {10, 10}, {30, 5}, {0, 0, 30, 5}},
    {"flipX", {0, 0}, {0.5f, 0.5f}, {10, 10}, -1, 1, 0, {10, 0}, {-5, -5}, {-5, -5, 10, 10}},
    // Clockwise on a y-up screen: the content's right side turns to point down.
    {"rotate90", {0, 0}, {0, 0}, {50, 40}, 1, 1, 90, {10, 0}, {0, -10}, {0, -50, 40, 50}},
    {"rotate90Centre", {100, 200}, {0.5f, 0.5f}, {50, 40}, 1, 1, 90, {50, 20}, {100, 175}, {80, 175, 40, 50}},
    {"rotateMinus90", {0, 0}, {0, 0}, {50, 40}, 1, 1, -90, {10, 0}, {0, 10}, {-40, 0, 40, 50}},
    {"rotate180", {0, 0}, {0, 0}, {50, 40}, 1, 1, 180, {10, 5}, {-10, -5}, {-50, -40, 50, 40}},
    {"rotate45Scaled", {0, 0}, {0, 0}, {10, 0}, 2, 2, 45, {10, 0}, {14.1421f, -14.1421f}, {0, -14.1421f, 14.1421f, 14.1421f}},
};

TEST(NodeGeometry, NodeToParentAndBoundingBox) {
    for (const GeometryCase& c : kGeometry) {
        Node* n = Node::create();
        n->setPosition(c.position);
        n->setAnchorPoint(c.anchor);
        n->setContentSize(c.size);
        n->setScale(c.sx, c.sy);
        n->setRotation(c.rotation);
        expectNear(n->nodeToParent().apply(c.localPoint), c.parentPoint, c.name);
        // The box is checked apart from the point, since a turn by 90 swaps its sides: 50 by 40
        // becomes 40 by 50.
        const Rect box = n->boundingBox();
        expectNear(box.origin, c.box.origin, c.name + " box origin");
        EXPECT_NEAR(box.size.width, c.box.size.width, 1e-3) << c.name;
        EXPECT_NEAR(box.size.height, c.box.size.height, 1e-3) << c.name;
    }
    AutoreleasePool::instance().drain();
}

// The transform is read after each setter and not once at the end, so a cached matrix that some
// setter forgot to mark as stale would show at that very step.
TEST(NodeGeometry, TransformFollowsEveryChange) {
    Node* n = Node::create();
    n->setContentSize({10, 10});
    expectNear(n->nodeToParent().apply({0, 0}), {0, 0}, "start");
    n->setPosition(5, 6);
    expectNear(n->nodeToParent().apply({0, 0}), {5, 6}, "position");
    n->setAnchorPoint({1, 1});
    // The anchor moves the origin by its share of the size: 5 - 10 = -5 and 6 - 10 = -4.
    expectNear(n->nodeToParent().apply({0, 0}), {-5, -4}, "anchor");
    n->setContentSize({20, 20});
    // The anchor is a fraction, so a larger size moves the origin further: 5 - 20 = -15 and 6 - 20
    // = -14.
    expectNear(n->nodeToParent().apply({0, 0}), {-15, -14}, "size");
    n->setScaleX(2);
    expectNear(n->nodeToParent().apply({0, 0}), {-35, -14}, "scale x");
    n->setRotation(180);
    // The origin is at (-40, -20) from the anchor after scaling. Half a turn makes that (40, 20),
    // and adding the position gives (45, 26).
    expectNear(n->nodeToParent().apply({0, 0}), {45, 26}, "rotation");
    AutoreleasePool::instance().drain();
}

TEST(NodeGeometry, NestedConversionBetweenWorldAndNode) {
    Node* parent = Node::create();
    parent->setPosition(100, 100);
    parent->setScale(2);
    Node* child = Node::create();
    child->setPosition(10, 10);
    child->setRotation(90);
    parent->addChild(child);
    // (5, 0) turns to (0, -5), moves to (10, 5) in the parent, which doubles and shifts it.
    expectNear(child->convertToWorldSpace({5, 0}), {120, 110}, "to world");
    expectNear(child->convertToNodeSpace({120, 110}), {5, 0}, "to node");
    // A point with two different non-zero coordinates would reveal swapped axes or a lost sign
    // that (5, 0) could hide.
    const Vec2 round = child->convertToNodeSpace(child->convertToWorldSpace({-3.5f, 7.25f}));
    expectNear(round, {-3.5f, 7.25f}, "round trip");
    AutoreleasePool::instance().drain();
}

// --- tree, order and drawing ---

class GraphTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        surface = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA32);
        ASSERT_NE(surface, nullptr);
        // The software renderer draws into the surface in memory, so these tests can visit nodes
        // without a window of their own.
        sdl = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(sdl, nullptr);
        renderer = std::make_unique<Renderer>(sdl);
    }
    void TearDown() override {
        // Teardown runs in reverse order of setup: the Renderer was built on sdl, and sdl draws
        // into the surface. The null checks matter because GoogleTest calls TearDown even after a
        // failed ASSERT in SetUp.
        renderer.reset();
        if (sdl) SDL_DestroyRenderer(sdl);
        if (surface) SDL_FreeSurface(surface);
        EngineTest::TearDown();
    }
    SDL_Surface* surface = nullptr;
    SDL_Renderer* sdl = nullptr;
    std::unique_ptr<Renderer> renderer;
};

std::vector<std::string> names(const std::vector<RefPtr<Node>>& nodes) {
    std::vector<std::string> out;
    for (const Node* n : nodes) out.push_back(n->name());
    return out;
}

TEST_F(GraphTest, ChildrenSortByZWithTiesInInsertionOrder) {
    Node* parent = Node::create();
    // Three children share z 0 and two share -1, with others added in between, so a sort that is
    // not stable would mix up the ties.
    const std::pair<const char*, int> kids[] = {{"a", 0}, {"b", -1}, {"c", 0}, {"d", 1}, {"e", 0}, {"f", -1}};
    for (const auto& [name, z] : kids) {
        Node* n = Node::create();
        n->setName(name);
        parent->addChild(n, z);
    }
    EXPECT_EQ(names(parent->children()), (std::vector<std::string>{"b", "f", "a", "c", "e", "d"}));
    // A node given its z-order again goes behind the equals added before.
    parent->findByName("a")->setZOrder(0);
    EXPECT_EQ(names(parent->children()), (std::vector<std::string>{"b", "f", "c", "e", "a", "d"}));
    parent->findByName("d")->setZOrder(-2);
    // From the highest z to the lowest: d moves from the end to the front, below b and f at -1,
    // and the rest keep their order.
    EXPECT_EQ(names(parent->children()), (std::vector<std::string>{"d", "b", "f", "c", "e", "a"}));
    AutoreleasePool::instance().drain();
}

TEST_F(GraphTest, VisitDrawsNegativeZBelowTheParentAndSkipsHiddenSubtrees) {
    std::vector<std::string> log;
    Probe* root = Probe::create("root");
    root->drawLog = &log;
    // All probes write to one log, so its entries give the drawing order across the whole tree.
    auto add = [&](Node* to, const char* name, int z) {
        Probe* p = Probe::create(name);
        p->drawLog = &log;
        to->addChild(p, z);
        return p;
    };
    add(root, "above", 1);
    Probe* below = add(root, "below", -1);
    add(below, "belowChild", 0);
    Probe* hidden = add(root, "hidden", 0);
    add(hidden, "hiddenChild", 0);
    add(root, "level", 0);
    hidden->setVisible(false);
    root->visit(*renderer, {});
    // The whole subtree of a child with negative z is drawn before the root itself, and children
    // from z 0 upwards after it. "level" comes before "above" although it was added later.
    EXPECT_EQ(log, (std::vector<std::string>{"below", "belowChild", "root", "level", "above"}));
    // The child's own visible flag was never changed; isShown also takes the ancestors into
    // account.
    EXPECT_FALSE(hidden->findByName("hiddenChild")->isShown());
    EXPECT_TRUE(root->findByName("belowChild")->isShown());
    AutoreleasePool::instance().drain();
}

TEST_F(GraphTest, OpacityAndTintCascadeToChildren) {
    Probe* parent = Probe::create("parent");
    Probe* child = Probe::create("child");
    parent->addChild(child);
    parent->setOpacity(128);
    child->setOpacity(128);
    parent->setColor({255, 128, 0});
    child->setColor({128, 255, 255});
    // The values multiply as fractions of 255: 128 * 128 / 255 is about 64.25, stored as 64.
    EXPECT_EQ(child->displayedOpacity(), 64);
    // Per channel: 255 * 128 / 255 = 128, 128 * 255 / 255 = 128, and 0 stays 0 whatever the child
    // has.
    EXPECT_EQ(child->displayedColor(), Color3B(128, 128, 0));
    EXPECT_EQ(parent->displayedOpacity(), 128);
    parent->setPosition(10, 0);
    child->setPosition(0, 5);
    parent->visit(*renderer, {});
    // What the draw hook is handed agrees with the displayed values and the node-to-world transform.
    EXPECT_EQ(child->lastState.opacity, 64);
    EXPECT_EQ(child->lastState.color, Color3B(128, 128, 0));
    expectNear(child->lastState.transform.apply({0, 0}), {10, 5}, "draw transform");
    AutoreleasePool::instance().drain();
}

TEST_F(GraphTest, AddingANodeThatHasAParentIsRefused) {
    Node* a = Node::create();
    Node* b = Node::create();
    Node* child = Node::create();
    a->addChild(child);
    // The second parent is turned down and the first keeps the child. To move a node, remove it
    // first.
    b->addChild(child);
    EXPECT_EQ(child->parent(), a);
    EXPECT_EQ(b->childCount(), 0u);
    // a has no parent of its own, so a test for an existing parent would not catch this; the
    // ancestors of the receiving node have to be looked at.
    child->addChild(a);  // a cycle
    EXPECT_EQ(child->childCount(), 0u);
    AutoreleasePool::instance().drain();
}

// --- lifecycle ---

TEST_F(GraphTest, EnterAndExitFollowTheRunningScene) {
    Scene* scene = runNewScene();
    Probe* layer = Probe::create("layer");
    Probe* inner = Probe::create("inner");
    layer->addChild(inner);
    // Being added to a parent is not enough to enter; the tree above must belong to the running
    // scene.
    EXPECT_EQ(inner->enters, 0);
    scene->addChild(layer);
    EXPECT_EQ(layer->enters, 1);
    EXPECT_EQ(inner->enters, 1);
    EXPECT_TRUE(inner->isRunning());
    Probe* late = Probe::create("late");
    // inner is already running, so a child added now enters at once and needs no further call.
    inner->addChild(late);
    EXPECT_EQ(late->enters, 1);
    // This holds layer, and through it inner and late, so the counters can be read after the scene
    // lets go.
    RefPtr<Probe> keep(layer);
    scene->removeChild(layer);
    EXPECT_EQ(layer->exits, 1);
    EXPECT_EQ(inner->exits, 1);
    EXPECT_EQ(late->exits, 1);
    EXPECT_FALSE(late->isRunning());
}

TEST_F(GraphTest, UpdateHookRunsOnlyWhileRunning) {
    Scene* scene = runNewScene();
    Probe* p = Probe::create("p");
    RefPtr<Probe> keep(p);
    // Scheduling is allowed before the node is in a scene; it is remembered and takes effect on
    // entering.
    p->scheduleUpdate();
    frames(0.5);
    EXPECT_EQ(p->updates, 0);
    scene->addChild(p);
    frames(0.5);
    // Half a second at 60 frames a second is 30 calls. The frames that passed before the node
    // entered are not made up for.
    EXPECT_EQ(p->updates, 30);
    EXPECT_FLOAT_EQ(p->lastDt, 1.0f / 60.0f);
    p->unscheduleUpdate();
    frames(0.5);
    EXPECT_EQ(p->updates, 30);
}

// --- ownership ---

TEST_F(GraphTest, AnUnownedCreatedNodeIsFreedWhenTheFrameEnds) {
    bool loose = false, child = false, kept = false;
    Scene* scene = runNewScene();
    Probe::create("loose", &loose);
    scene->addChild(Probe::create("child", &child));
    RefPtr<Probe> held(Probe::create("held", &kept));
    // The creation reference lives until the end of the frame, which gives the caller time to add
    // the node to a parent or keep it.
    EXPECT_FALSE(loose);
    director().stepFrame(1.0 / 60);
    EXPECT_TRUE(loose);
    EXPECT_FALSE(child);
    EXPECT_FALSE(kept);
    // The pool's reference is gone after the step, which leaves the one in held.
    EXPECT_EQ(held->referenceCount(), 1u);
    // The scene now has the last reference to "child", so removal destroys it at once, without
    // waiting for a frame to end.
    scene->removeAllChildren();
    EXPECT_TRUE(child);
}

#ifndef NDEBUG
// Reference counts are not atomic; a debug build stops at once when another thread touches one.
TEST(GraphOwnership, SharingANodeOffTheMainThreadStopsADebugBuild) {
    // In this style the death test starts the test program afresh instead of only forking, which
    // is the sounder choice where threads take part.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    {
        RefPtr<Node> node(Node::create());
        // The statement runs in a child process, and the text must appear in what that process
        // writes to stderr as it dies.
        EXPECT_DEATH(std::thread([&] { node->retain(); }).join(), "main thread");
        EXPECT_DEATH(std::thread([&] { node->release(); }).join(), "main thread");
        EXPECT_EQ(node->referenceCount(), 2u);  // this process was left alone: ours and the pool's
    }
    // The RefPtr went with the block above, so the pool's reference is the last one and draining
    // frees the node.
    AutoreleasePool::instance().drain();
}
#endif

TEST_F(GraphTest, RemovalWithCleanupStopsActionsAndTimersOfDescendants) {
    Scene* scene = runNewScene();
    Node* top = Node::create();
    Node* mid = Node::create();
    Node* leaf = Node::create();
    scene->addChild(top);
    top->addChild(mid);
    mid->addChild(leaf);
    int fired = 0;
    for (Node* n : {top, mid, leaf}) {
        n->runAction(MoveBy::create(1.0, {60, 0}));
        // The move covers 60 units in one second and the timer is due at 0.5, so a stop after 0.25
        // seconds catches both half done.
        n->scheduleOnce([&] { ++fired; }, 0.5f, "timer");
    }
    frames(0.25);
    // The frames have emptied the pool, so without this the removal would destroy top. mid and
    // leaf stay valid because their parents hold them.
    RefPtr<Node> keep(top);
    top->removeFromParent(true);
    for (Node* n : {top, mid, leaf}) EXPECT_EQ(n->runningActionCount(), 0u);
    // Going back into the scene and running past both end times shows that the work was dropped
    // and not merely paused. Each node stays at 60 * 0.25 = 15.
    scene->addChild(top);
    frames(1.0);
    EXPECT_EQ(fired, 0);
    for (Node* n : {top, mid, leaf}) EXPECT_NEAR(n->position().x, 15, 1e-3);
}

TEST_F(GraphTest, RemovalWithoutCleanupPausesUntilTheNodeReturns) {
    Scene* scene = runNewScene();
    Node* n = Node::create();
    scene->addChild(n);
    n->runAction(MoveBy::create(1.0, {60, 0}));
    int fired = 0;
    n->scheduleOnce([&] { ++fired; }, 0.5f, "t");
    frames(0.25);
    RefPtr<Node> keep(n);
    // Without cleanup the action and the timer stay attached to the node but stand still while it
    // is out of the scene.
    n->removeFromParent(false);
    frames(1.0);
    EXPECT_NEAR(n->position().x, 15, 1e-3);
    EXPECT_EQ(fired, 0);
    scene->addChild(n);
    // The second spent outside does not count. The move had 0.75 seconds left and ends exactly at
    // 60; the timer had 0.25 left and fires once.
    frames(0.75);
    EXPECT_EQ(n->position(), Vec2(60, 0));
    EXPECT_EQ(fired, 1);
}

TEST_F(GraphTest, ADestroyedNodeDropsItsListenersAndScheduledWork) {
    Scene* scene = runNewScene();
    bool destroyed = false;
    Probe* p = Probe::create("p", &destroyed);
    scene->addChild(p);
    TouchListener* l = TouchListener::create();
    l->onBegan = [](Touch*) { return true; };
    director().input().addTouchListener(l, p);
    director().input().addKeyListener(KeyListener::create(), p);
    p->scheduleUpdate();
    p->runAction(RotateBy::create(5, 10));
    AutoreleasePool::instance().drain();  // from here on the scene is the node's only owner
    EXPECT_EQ(director().input().touchListenerCount(), 1u);
    // The node is destroyed inside this call, so p must not be used afterwards; the flag outlives
    // it and reports the destruction.
    p->removeFromParent();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(director().input().touchListenerCount(), 0u);
    frames(0.1);  // nothing left points at the node
    // These send a touch and a key through the dispatcher after the node's end. The key listener
    // has no count checked here, so the call itself is the test that it is gone.
    director().input().touchBegan(0, {1, 1});
    director().input().keyReleased(kKeyBack);
}

TEST_F(GraphTest, AChildOutlivingItsParentHasNoParent) {
    bool parentGone = false;
    Probe* parent = Probe::create("parent", &parentGone);
    Node* child = Node::create();
    parent->addChild(child);
    RefPtr<Node> keep(child);
    // Nothing but the pool owned the parent, so it dies here, while keep saves the child.
    AutoreleasePool::instance().drain();
    EXPECT_TRUE(parentGone);
    // The link to the parent does not own it, so it has to be cleared when the parent goes;
    // otherwise it would point at freed memory.
    EXPECT_EQ(child->parent(), nullptr);
}

TEST_F(GraphTest, FindByNameSearchesDepthFirstInDrawingOrder) {
    Node* root = Node::create();
    Node* a = Node::create();
    Node* b = Node::create();
    Node* deep = Node::create();
    a->setName("a");
    b->setName("target");
    deep->setName("target");
    root->addChild(a, 1);
    root->addChild(b, 2);
    a->addChild(deep);
    // b is nearer to the root, but a is drawn before it at z 1, and the search goes through all of
    // a's subtree before it looks at b.
    EXPECT_EQ(root->findByName("target"), deep);
    EXPECT_EQ(root->findByName("none"), nullptr);
    AutoreleasePool::instance().drain();
}

}  // namespace
