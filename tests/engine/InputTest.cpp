// Touch and key dispatch: priority order, claiming, swallowing, visibility and the running scene.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/Input.h"
#include "support/EngineFixture.h"

namespace {

using namespace eng;
using enginetest::EngineTest;

// Drives the input dispatcher by hand with touches and keys, and reads from a log who was asked
// and in which order. Listeners are tied to nodes, and their order of asking is the reverse of the
// drawing order. The answer to onBegan decides who owns the touch: claimers get its later phases,
// and a claimer that swallows ends the search. Touches are told apart by id, so tests that leave
// one unfinished use a new id for the next. Every test starts with a fresh running scene.
class InputTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = runNewScene();
    }
    InputDispatcher& input() { return director().input(); }

    // The parent's reference keeps the node alive, so the plain pointer returned is good as long
    // as the node stays in the tree.
    Node* node(Node* parent, const std::string& name, int z = 0) {
        Node* n = Node::create();
        n->setName(name);
        parent->addChild(n, z);
        return n;
    }
    // A listener on the node that logs what it is asked under `tag`.
    TouchListener* listen(Node* n, const std::string& tag, bool claim, bool swallow) {
        TouchListener* l = TouchListener::create();
        l->setSwallowTouches(swallow);
        // The tag and the claim are captured by value because the listener lives on after this
        // call. The log is reached through the fixture.
        l->onBegan = [this, tag, claim](Touch*) {
            log.push_back(tag);
            return claim;
        };
        // The x position is cut to a whole number to keep log entries short, as in "top:moved@5".
        l->onMoved = [this, tag](Touch* t) { log.push_back(tag + ":moved@" + std::to_string(int(t->location.x))); };
        l->onEnded = [this, tag](Touch*) { log.push_back(tag + ":ended"); };
        l->onCancelled = [this, tag](Touch*) { log.push_back(tag + ":cancelled"); };
        input().addTouchListener(l, n);
        return l;
    }

    Scene* scene = nullptr;
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

TEST_F(InputTest, WhatIsDrawnOnTopIsAskedFirstAndAParentAfterItsChildren) {
    Node* layer = node(scene, "layer");
    Node* a = node(layer, "a");
    Node* b = node(layer, "b");
    Node* under = node(layer, "under", -1);
    Node* top = node(layer, "top", 2);
    Node* aChild = node(a, "aChild");
    // Listeners are added in an order that matches neither the expected result nor its reverse, so
    // the outcome must come from the tree. None claims, so the search reaches them all.
    for (Node* n : {layer, a, b, under, top, aChild}) listen(n, n->name(), false, false);
    input().touchBegan(0, {1, 1});
    // Drawing order: under, layer, a, aChild, b, top; asked the other way round.
    EXPECT_EQ(log, (Log{"top", "b", "aChild", "a", "layer", "under"}));
}

TEST_F(InputTest, ListenersOfOneNodeAreAskedInTheOrderAdded) {
    Node* n = node(scene, "n");
    Node* above = node(scene, "above");
    listen(n, "first", false, false);
    listen(n, "second", false, false);
    listen(above, "above", false, false);
    input().touchBegan(0, {0, 0});
    // Between nodes the one drawn later goes first, although its listener was added last. Within
    // one node the order of adding holds and is not reversed.
    EXPECT_EQ(log, (Log{"above", "first", "second"}));
}

struct ClaimCase {
    std::string name;
    bool topClaims, topSwallows;
    Log began;        // asked at touchBegan
    Log afterwards;   // what moved and ended reach
};

// The bottom listener would claim and swallow in all cases, so whether it appears depends on the
// top one alone. The last case shows that the swallow setting has no effect unless the touch is
// claimed.
const ClaimCase kClaims[] = {
    {"swallowingClaimStopsTheSearch", true, true, {"top"}, {"top:moved@5", "top:ended"}},
    {"claimWithoutSwallowLetsTheNextSeeIt", true, false, {"top", "bottom"},
     {"top:moved@5", "bottom:moved@5", "top:ended", "bottom:ended"}},
    {"declinedTouchGoesOn", false, true, {"top", "bottom"}, {"bottom:moved@5", "bottom:ended"}},
};

TEST_F(InputTest, ClaimingAndSwallowing) {
    for (const ClaimCase& c : kClaims) {
        SCOPED_TRACE(c.name);
        // The reset clears away the nodes and listeners of the previous case. The scene pointer is
        // stale after it and must be fetched again.
        director().reset();
        scene = runNewScene();
        log.clear();
        Node* bottom = node(scene, "bottom");
        Node* top = node(scene, "top");
        listen(bottom, "bottom", true, true);
        listen(top, "top", c.topClaims, c.topSwallows);
        input().touchBegan(3, {0, 0});
        EXPECT_EQ(log, c.began);
        log.clear();
        input().touchMoved(3, {5, 0});
        input().touchEnded(3, {5, 0});
        // Each phase reaches all claimers, in the order they were asked, before the next phase
        // begins.
        EXPECT_EQ(log, c.afterwards);
        log.clear();
        // The touch is over: later phases with its id reach no one.
        input().touchMoved(3, {6, 0});
        input().touchEnded(3, {6, 0});
        EXPECT_TRUE(log.empty());
    }
}

TEST_F(InputTest, HiddenNodesAndNodesOutsideTheRunningSceneAreNotAsked) {
    Node* shown = node(scene, "shown");
    Node* hiddenParent = node(scene, "hiddenParent");
    Node* hiddenChild = node(hiddenParent, "hiddenChild");
    Node* hidden = node(scene, "hidden");
    hiddenParent->setVisible(false);
    hidden->setVisible(false);
    RefPtr<Node> loose(Node::create());
    RefPtr<Scene> other(Scene::create());
    Node* elsewhere = node(other.get(), "elsewhere");
    // Four of the five must stay silent: one below a hidden parent, one hidden itself, one without
    // a parent and one in a scene that is not running. They would claim without swallowing, so one
    // that was wrongly asked could not mask another.
    for (Node* n : {shown, hiddenChild, hidden, loose.get(), elsewhere}) listen(n, n->name().empty() ? "loose" : n->name(), true, false);
    input().touchBegan(0, {0, 0});
    EXPECT_EQ(log, (Log{"shown"}));
    // Visibility is looked up when a touch begins, so showing the node is enough and its listener
    // need not be added again.
    hidden->setVisible(true);
    log.clear();
    input().touchBegan(1, {0, 0});
    EXPECT_EQ(log, (Log{"hidden", "shown"}));
}

TEST_F(InputTest, DisabledListenersAreSkipped) {
    Node* n = node(scene, "n");
    TouchListener* l = listen(n, "n", true, true);
    l->setEnabled(false);
    input().touchBegan(0, {0, 0});
    EXPECT_TRUE(log.empty());
    l->setEnabled(true);
    // Touch 0 was begun and never ended, so a new id keeps this touch apart from it.
    input().touchBegan(1, {0, 0});
    EXPECT_EQ(log, (Log{"n"}));
}

TEST_F(InputTest, AListenerRemovedDuringDispatchIsNotAskedAndNothingBreaks) {
    Node* victim = node(scene, "victim");
    // The killer is added later and so is drawn on top, which means it is asked while the victim
    // is still waiting its turn.
    Node* killer = node(scene, "killer");
    listen(victim, "victim", true, false);
    TouchListener* k = TouchListener::create();
    k->onBegan = [&](Touch*) {
        log.push_back("killer");
        victim->removeFromParent();  // the scene held it last: it goes now, with its listener
        // Declining lets the search go on, so the victim would be asked next if the dispatcher
        // worked from a list it never checks again.
        return false;
    };
    input().addTouchListener(k, killer);
    director().stepFrame(1.0 / 60);  // drop the creation references
    input().touchBegan(0, {0, 0});
    EXPECT_EQ(log, (Log{"killer"}));
    EXPECT_EQ(input().touchListenerCount(), 1u);
}

TEST_F(InputTest, AClaimerRemovedMidTouchGetsNoMoreOfIt) {
    Node* n = node(scene, "n");
    TouchListener* l = listen(n, "n", true, true);
    input().touchBegan(0, {0, 0});
    // Removing a listener ends its part in the touch silently: the log gains no moved, no ended
    // and no cancelled entry.
    input().removeListener(l);
    input().touchMoved(0, {5, 0});
    input().touchEnded(0, {5, 0});
    EXPECT_EQ(log, (Log{"n"}));
}

TEST_F(InputTest, BlockingDropsTouchesAndCancelsHeldOnes) {
    Node* n = node(scene, "n");
    listen(n, "n", true, true);
    input().touchBegan(0, {0, 0});
    // A held touch is cancelled instead of being left open, so a pressed control can return to
    // rest. Touch 1, begun during the block, leaves no entry.
    input().setBlocked(true);
    input().touchMoved(0, {5, 0});
    input().touchBegan(1, {0, 0});
    input().keyReleased(kKeyBack);
    EXPECT_EQ(log, (Log{"n", "n:cancelled"}));
    input().setBlocked(false);
    input().touchBegan(2, {0, 0});
    // The plain tag is written by onBegan alone, so this is a new touch arriving and not a late
    // phase of the old one.
    EXPECT_EQ(log.back(), "n");
}

TEST_F(InputTest, MovesCarryThePreviousAndStartLocations) {
    Node* n = node(scene, "n");
    TouchListener* l = TouchListener::create();
    std::vector<Touch> seen;
    l->onBegan = [&](Touch* t) {
        // The touch is copied so that each entry keeps the values of its own phase.
        seen.push_back(*t);
        return true;
    };
    l->onMoved = [&](Touch* t) { seen.push_back(*t); };
    l->onEnded = [&](Touch* t) { seen.push_back(*t); };
    input().addTouchListener(l, n);
    input().touchBegan(7, {1, 2});
    input().touchMoved(7, {3, 4});
    input().touchEnded(7, {5, 6});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].id, 7);
    EXPECT_EQ(seen[2].location, Vec2(5, 6));
    // The previous location is that of the last phase, (3, 4), while the start location stays at
    // (1, 2) for the whole touch.
    EXPECT_EQ(seen[2].previousLocation, Vec2(3, 4));
    EXPECT_EQ(seen[2].startLocation, Vec2(1, 2));
}

TEST_F(InputTest, KeyReleasedReachesEveryKeyListenerOfTheRunningSceneOnTopFirst) {
    // The expected entries below spell the code out as 6, so the constant is pinned here first.
    EXPECT_EQ(kKeyBack, 6);
    Node* low = node(scene, "low");
    Node* high = node(scene, "high", 1);
    RefPtr<Node> loose(Node::create());
    std::vector<std::string> heard;
    for (Node* n : {low, high, loose.get()}) {
        KeyListener* k = KeyListener::create();
        const std::string tag = n->name().empty() ? "loose" : n->name();
        // The handler returns nothing, so a key cannot be claimed or swallowed and low hears it
        // after high.
        k->onReleased = [&heard, tag](int code) { heard.push_back(tag + ":" + std::to_string(code)); };
        input().addKeyListener(k, n);
    }
    input().keyReleased(kKeyBack);
    EXPECT_EQ(heard, (std::vector<std::string>{"high:6", "low:6"}));
}

}  // namespace
