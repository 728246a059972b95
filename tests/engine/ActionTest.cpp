// Timed actions: end states, values part-way, "by" actions adding up, leftover time, repeats, stops.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/actions/Actions.h"
#include "engine/actions/Easing.h"
#include "support/EngineFixture.h"

namespace {

using namespace eng;
using enginetest::EngineTest;

// Each test gets a fresh node at (10, 20) in the running scene, and most expected positions
// include that start. Time passes only through frames(), which steps whole frames of 1/60 s: 0.3 s
// is 18 of them.
class ActionTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = runNewScene();
        node = Node::create();
        node->setPosition(10, 20);
        scene->addChild(node);
    }
    Scene* scene = nullptr;
    Node* node = nullptr;
};

// --- end states and values part-way, one table ---

struct ActionCase {
    std::string name;
    std::function<Action*()> make;     // a 0.6 s action
    std::function<void(Node*)> atHalf;  // checks after 0.3 s
    std::function<void(Node*)> atEnd;   // checks after 0.6 s
};

// The expected values assume the state that the test sets before each row: position (10, 20),
// scale 1, rotation 0 and opacity 255. Half of the move to (110, 220) is therefore (10 + 50, 20 +
// 100) = (60, 120). Values part-way are compared with a tolerance, end values exactly.
std::vector<ActionCase> actionCases() {
    // Half of a fade from 255 to 0 is 127.5, so the check allows either neighbour of it. From 255
    // to 55 the middle is exactly 155. The spline has three points, so half its time brings it to
    // the second.
    return {
        {"MoveTo", [] { return MoveTo::create(0.6, {110, 220}); },
         [](Node* n) { EXPECT_NEAR(n->position().x, 60, 1e-3); EXPECT_NEAR(n->position().y, 120, 1e-3); },
         [](Node* n) { EXPECT_EQ(n->position(), Vec2(110, 220)); }},
        {"MoveBy", [] { return MoveBy::create(0.6, {-30, 40}); },
         [](Node* n) { EXPECT_NEAR(n->position().x, -5, 1e-3); EXPECT_NEAR(n->position().y, 40, 1e-3); },
         [](Node* n) { EXPECT_EQ(n->position(), Vec2(-20, 60)); }},
        // Two hops of height 50: at t = 0.5 the first hop has landed; at t = 0.25 it is at its top.
        {"JumpBy", [] { return JumpBy::create(0.6, {60, 0}, 50, 2); },
         [](Node* n) { EXPECT_NEAR(n->position().x, 40, 1e-3); EXPECT_NEAR(n->position().y, 20, 1e-3); },
         [](Node* n) { EXPECT_EQ(n->position(), Vec2(70, 20)); }},
        {"ScaleTo", [] { return ScaleTo::create(0.6, 3.0f); },
         [](Node* n) { EXPECT_NEAR(n->scaleX(), 2, 1e-5); EXPECT_NEAR(n->scaleY(), 2, 1e-5); },
         [](Node* n) { EXPECT_EQ(n->scaleX(), 3.0f); EXPECT_EQ(n->scaleY(), 3.0f); }},
        {"ScaleToXY", [] { return ScaleTo::create(0.6, 0.0f, 2.0f); },
         [](Node* n) { EXPECT_NEAR(n->scaleX(), 0.5, 1e-5); EXPECT_NEAR(n->scaleY(), 1.5, 1e-5); },
         [](Node* n) { EXPECT_EQ(n->scaleX(), 0.0f); EXPECT_EQ(n->scaleY(), 2.0f); }},
        {"RotateBy", [] { return RotateBy::create(0.6, 720); },
         [](Node* n) { EXPECT_NEAR(n->rotation(), 360, 1e-3); },
         [](Node* n) { EXPECT_EQ(n->rotation(), 720.0f); }},
        {"FadeOut", [] { return FadeOut::create(0.6); },
         [](Node* n) { EXPECT_NEAR(n->opacity(), 128, 1); },
         [](Node* n) { EXPECT_EQ(n->opacity(), 0); }},
        {"FadeTo", [] { return FadeTo::create(0.6, 55); },
         [](Node* n) { EXPECT_EQ(n->opacity(), 155); },
         [](Node* n) { EXPECT_EQ(n->opacity(), 55); }},
        {"Spline", [] { return SplineMove::create(0.6, {{10, 20}, {100, 20}, {100, 200}}); },
         [](Node* n) { EXPECT_NEAR(n->position().x, 100, 1e-3); EXPECT_NEAR(n->position().y, 20, 1e-3); },
         [](Node* n) { EXPECT_EQ(n->position(), Vec2(100, 200)); }},
    };
}

TEST_F(ActionTest, EachActionIsExactAtItsEndAndProportionalPartWay) {
    for (const ActionCase& c : actionCases()) {
        SCOPED_TRACE(c.name);
        // Each row leaves the node at its own end state, so everything that a row may change is
        // set back first.
        node->setPosition(10, 20);
        node->setScale(1);
        node->setRotation(0);
        node->setOpacity(255);
        RefPtr<Action> action(node->runAction(c.make()));  // kept to look at once finished
        ASSERT_TRUE(action);
        EXPECT_EQ(frames(0.3), 18);
        c.atHalf(node);
        // Stops one frame short, after 35 frames, to show that the action does not finish early.
        frames(0.3 - 1.0 / 60);
        EXPECT_FALSE(action->isDone());
        frames(1.0 / 60);  // 36 frames of 1/60 s complete 0.6 s
        EXPECT_TRUE(action->isDone());
        c.atEnd(node);
        // The node drops an action once it is done.
        EXPECT_EQ(node->runningActionCount(), 0u);
    }
}

// A hop is a parabola over its share of the time: three quarters of its height a quarter of the
// way in, all of it at the middle, on top of the straight line; a negative height dips below it.
TEST_F(ActionTest, AJumpRisesToItsHeightMidHopOverTheStraightLine) {
    struct Sample {
        double at;   // seconds into a 1.0 s jump
        float lift;  // how far above the straight line, as a share of the height
    };
    // With u as the share of the hop that has passed, the lift is 4u(1 - u): at a quarter this is
    // 4 * 0.25 * 0.75 = 0.75.
    const Sample one[] = {{0.25, 0.75f}, {0.5, 1.0f}, {0.75, 0.75f}};
    // Two hops in 1.0 s last 0.5 s each, so 0.25 and 0.75 are their tops and 0.5 is the landing
    // between them.
    const Sample two[] = {{0.25, 1.0f}, {0.5, 0.0f}, {0.75, 1.0f}};
    struct Case {
        const char* what;
        float height;
        int jumps;
        const Sample* samples;
    };
    const Case table[] = {{"one hop up", 30, 1, one}, {"one dip", -12, 1, one}, {"two hops", 30, 2, two}};
    const Vec2 by{40, -20};
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        node->setPosition(100, 200);
        node->runAction(JumpBy::create(1.0, by, c.height, c.jumps));
        double done = 0;
        for (int i = 0; i < 3; ++i) {
            const Sample& s = c.samples[i];
            // The sample times count from the start of the jump, while frames() takes only the
            // time to add.
            frames(s.at - done);
            done = s.at;
            const float t = static_cast<float>(s.at);
            EXPECT_NEAR(node->position().x, 100 + by.x * t, 1e-3) << s.at;
            // For the single hop up at 0.25 s this is 200 - 20 * 0.25 + 30 * 0.75 = 217.5.
            EXPECT_NEAR(node->position().y, 200 + by.y * t + c.height * s.lift, 1e-3) << s.at;
        }
        frames(1.0 - done);
        EXPECT_EQ(node->position(), Vec2(100, 200) + by);
    }
}

TEST_F(ActionTest, AnActionFirstMovesInTheFrameAfterItStarted) {
    node->runAction(MoveBy::create(1.0, {60, 0}));
    // Starting an action does not step it, so the node has not moved yet. One frame later it has
    // done 60 / 60 = 1 unit.
    EXPECT_EQ(node->position(), Vec2(10, 20));
    frames(1.0 / 60);
    EXPECT_NEAR(node->position().x, 11, 1e-4);
}

TEST_F(ActionTest, ActionsOfANodeOutsideTheRunningSceneWait) {
    Node* loose = Node::create();
    // No scene holds the node yet, so this reference keeps it alive through the frames below.
    RefPtr<Node> keep(loose);
    loose->runAction(MoveBy::create(0.5, {100, 0}));
    frames(1.0);
    EXPECT_EQ(loose->position(), Vec2(0, 0));
    scene->addChild(loose);
    // The second spent outside the scene used up none of the action's time: all 0.5 s of it still
    // run, and the full change is made.
    frames(0.5);
    EXPECT_EQ(loose->position(), Vec2(100, 0));
}

TEST_F(ActionTest, BadParametersGiveNoAction) {
    EXPECT_EQ(MoveBy::create(-1.0, {1, 1}), nullptr);
    EXPECT_EQ(Blink::create(1.0, 0), nullptr);
    EXPECT_EQ(JumpBy::create(1.0, {1, 1}, 10, -1), nullptr);
    EXPECT_EQ(SplineMove::create(1.0, {}), nullptr);
    // A sequence that holds nothing but nulls counts as empty and gives no action, like the empty
    // parallel below.
    EXPECT_EQ(Sequence::create({nullptr, nullptr}), nullptr);
    EXPECT_EQ(Parallel::create({}), nullptr);
    EXPECT_EQ(RepeatForever::create(nullptr), nullptr);
    EXPECT_EQ(FrameAnimation::create(nullptr), nullptr);
    // Null passes through runAction, so the result of a refused create may be handed to it
    // unchecked.
    EXPECT_EQ(node->runAction(nullptr), nullptr);
}

// --- "by" actions add their change ---

// Two actions started together on one node: where it is after 0.25 s and after 1.0 s.
struct TogetherCase {
    std::string name;
    std::function<Action*()> first, second;
    std::function<void(Node*)> atQuarter;
    Vec2 endPosition;
    float endRotation;
};

// Each expected value is the start (10, 20) plus both shares. For the two moves at 0.25 s the
// first has done half, 30 / 2 = 15, and the second a quarter, -40 / 4 = -10, which gives (25, 10).
std::vector<TogetherCase> togetherCases() {
    // For the jump and the move at 0.25 s, x is 10 + 60 / 4 = 25 and y is 20 + 50 for the top of
    // the hop + 15 for half of the move = 85. The two turns have each done 45 degrees by then.
    return {
        {"two moves", [] { return MoveBy::create(0.5, {30, 0}); }, [] { return MoveBy::create(1.0, {0, -40}); },
         [](Node* n) { EXPECT_NEAR(n->position().x, 25, 1e-3); EXPECT_NEAR(n->position().y, 10, 1e-3); },
         {40, -20}, 0},
        // At a quarter of a two-hop jump the first hop is at its top.
        {"jump and move", [] { return JumpBy::create(1.0, {60, 0}, 50, 2); },
         [] { return MoveBy::create(0.5, {0, 30}); },
         [](Node* n) { EXPECT_NEAR(n->position().x, 25, 1e-3); EXPECT_NEAR(n->position().y, 85, 1e-3); },
         {70, 50}, 0},
        // The elastic curve overshoots; the plain move beside it must keep its own share throughout.
        {"eased move and move",
         [] { return Eased::create(MoveBy::create(1.0, {100, 0}), EaseCurve::ElasticOut); },
         [] { return MoveBy::create(1.0, {0, 50}); },
         [](Node* n) { EXPECT_NEAR(n->position().y, 32.5, 1e-3); },
         {110, 70}, 0},
        {"two turns", [] { return RotateBy::create(0.5, 90); }, [] { return RotateBy::create(1.0, 180); },
         [](Node* n) { EXPECT_NEAR(n->rotation(), 90, 1e-3); EXPECT_EQ(n->position(), Vec2(10, 20)); },
         {10, 20}, 270},
    };
}

TEST_F(ActionTest, ByActionsRunningTogetherAddUp) {
    for (const TogetherCase& c : togetherCases()) {
        SCOPED_TRACE(c.name);
        node->setPosition(10, 20);
        node->setRotation(0);
        node->runAction(c.first());
        node->runAction(c.second());
        frames(0.25);
        c.atQuarter(node);
        frames(0.75);
        EXPECT_EQ(node->runningActionCount(), 0u);
        EXPECT_NEAR(node->position().x, c.endPosition.x, 1e-3);
        EXPECT_NEAR(node->position().y, c.endPosition.y, 1e-3);
        EXPECT_NEAR(node->rotation(), c.endRotation, 1e-3);
    }
}

// A 1.0 s "by" action from (10, 20) and rotation 0, with something else moving or turning the node
// meanwhile: the action adds what is left of its change onto where the other put the node.
struct MovedMeanwhileCase {
    std::string name;
    std::function<Action*()> byAction;
    std::function<Action*(Node*)> other;  // started just after the "by" action
    Vec2 endPosition;
    float endRotation;
};

// The call comes in frame 30. A "by" action that was started earlier has already taken its step
// for that frame, so exactly half of its change is still to come.
Action* atHalfSecond(std::function<void()> fn) {
    return Sequence::create({Delay::create(0.5), CallBack::create(std::move(fn))});
}

// In the first row the node is set to (100, 100) after half of the move, and the other half, (30,
// 20), takes it to (130, 120). What the move had done before is overwritten and not made up for.
std::vector<MovedMeanwhileCase> movedMeanwhileCases() {
    return {
        {"move, then set at half time", [] { return MoveBy::create(1.0, {60, 40}); },
         [](Node* n) { return atHalfSecond([n] { n->setPosition(100, 100); }); }, {130, 120}, 0},
        // The move-to wins while it runs; once it has landed the move adds its second half.
        {"move, with a move-to landing at half time", [] { return MoveBy::create(1.0, {60, 40}); },
         [](Node*) { return MoveTo::create(0.5, {200, 20}); }, {230, 40}, 0},
        // Set at the top of the hop: the rest of the jump still comes down by the hop's height.
        {"jump, then set at half time", [] { return JumpBy::create(1.0, {60, 0}, 50, 1); },
         [](Node* n) { return atHalfSecond([n] { n->setPosition(100, 100); }); }, {130, 50}, 0},
        {"turn, then set at half time", [] { return RotateBy::create(1.0, 90); },
         [](Node* n) { return atHalfSecond([n] { n->setRotation(10); }); }, {10, 20}, 55},
    };
}

TEST_F(ActionTest, AByActionAddsOntoWhateverElseMovesTheNode) {
    for (const MovedMeanwhileCase& c : movedMeanwhileCases()) {
        SCOPED_TRACE(c.name);
        node->setPosition(10, 20);
        node->setRotation(0);
        node->runAction(c.byAction());
        // The order of the two starts matters, as actions are stepped in the order they were
        // started. The other way round, the "by" action would take its step for frame 30 after the
        // node was set, and the first row would end one unit further right.
        node->runAction(c.other(node));
        frames(1.0);
        EXPECT_EQ(node->runningActionCount(), 0u);
        EXPECT_NEAR(node->position().x, c.endPosition.x, 1e-3);
        EXPECT_NEAR(node->position().y, c.endPosition.y, 1e-3);
        EXPECT_NEAR(node->rotation(), c.endRotation, 1e-3);
    }
}

TEST_F(ActionTest, AByActionAloneEndsExactlyAtItsChangeAfterManyFrames) {
    // Odd values over about 500 frames: summing the frames' steps would drift off the last bits.
    const Vec2 start(123.456f, -78.9f);
    const Vec2 by(33.3f, -0.7f);
    const std::function<Action*()> moves[] = {[&] { return MoveBy::create(8.3, by); },
                                              [&] { return JumpBy::create(8.3, by, 12.3f, 7); }};
    for (const auto& move : moves) {
        node->setPosition(start);
        node->setRotation(17.25f);
        node->runAction(move());
        node->runAction(RotateBy::create(8.3, 1234.5f));
        // Runs past the 8.3 s, which is 498 frames, so that rounding in the summed time cannot
        // leave the actions one frame short.
        frames(8.4);
        EXPECT_EQ(node->runningActionCount(), 0u);
        // Compared exactly and not with a tolerance: the last step has to land on start plus
        // change.
        EXPECT_EQ(node->position(), start + by);
        EXPECT_EQ(node->rotation(), 17.25f + 1234.5f);
    }
}

// --- fades and their reverses ---

TEST_F(ActionTest, AFadeReversesIntoTheOppositeFadeOfTheSameDuration) {
    FadeOut* out = FadeOut::create(0.4);
    TimedAction* back = out->reverse();
    // The cast checks the kind of action that reverse() built, since its return type says only
    // that it is a timed one.
    ASSERT_NE(dynamic_cast<FadeIn*>(back), nullptr);
    EXPECT_DOUBLE_EQ(back->duration(), 0.4);
    FadeIn* in = FadeIn::create(0.2);
    TimedAction* forth = in->reverse();
    ASSERT_NE(dynamic_cast<FadeOut*>(forth), nullptr);
    EXPECT_DOUBLE_EQ(forth->duration(), 0.2);

    // Runs the very actions checked above, so the reverse is also shown to bring the opacity back
    // to 255.
    node->runAction(Sequence::create({out, back}));
    frames(0.4);
    EXPECT_EQ(node->opacity(), 0);
    frames(0.4);
    EXPECT_EQ(node->opacity(), 255);
}

// --- blink ---

TEST_F(ActionTest, BlinkHidesTheFirstHalfOfEachCycleAndRestoresVisibility) {
    // Three blinks over 0.6 s: each 0.2 s cycle is hidden for 0.1 s, then shown.
    struct Sample { int frame; bool visible; };
    // A cycle is 12 frames, the first 6 hidden: frames 14 and 27 fall into the hidden halves of
    // the second and third cycle, 20 and 33 into the shown ones. The changes at 6, 12, 18, 24 and
    // 30 are avoided, since rounding could move them by a frame.
    const Sample samples[] = {{3, false}, {5, false}, {9, true}, {11, true}, {14, false}, {20, true},
                              {27, false}, {33, true}, {36, true}};
    // A node that starts hidden still blinks into view while the action runs, and must be hidden
    // again at the end.
    for (bool startVisible : {true, false}) {
        SCOPED_TRACE(startVisible);
        node->setVisible(startVisible);
        RefPtr<Action> blink(node->runAction(Blink::create(0.6, 3)));
        int at = 0;
        for (const Sample& s : samples) {
            while (at < s.frame) {
                frames(1.0 / 60);
                ++at;
            }
            // Frame 36 ends the blink, and the node then has the visibility it started with, not
            // the one in the table. That sample only moves time on to the end.
            if (s.frame < 36) {
                EXPECT_EQ(node->isVisible(), s.visible) << "frame " << s.frame;
            }
        }
        EXPECT_TRUE(blink->isDone());
        EXPECT_EQ(node->isVisible(), startVisible);
    }
}

TEST_F(ActionTest, StoppingABlinkRestoresVisibility) {
    node->runAction(Blink::create(1.0, 2));
    // Two blinks in 1.0 s make cycles of 0.5 s, hidden for the first 0.25 s, so at 0.1 s the node
    // is hidden.
    frames(0.1);
    EXPECT_FALSE(node->isVisible());
    node->stopAllActions();
    // Stopping restores the node at once, with no frame in between. The frames after it show that
    // nothing hides the node again.
    EXPECT_TRUE(node->isVisible());
    frames(0.5);
    EXPECT_TRUE(node->isVisible());
}

// --- spline ---

TEST_F(ActionTest, SplinePassesThroughItsPointsAtEqualShares) {
    const std::vector<Vec2> pts = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    SplineMove* spline = SplineMove::create(1.5, pts);
    ASSERT_NE(spline, nullptr);
    for (int i = 0; i < 4; ++i) {
        // Four points make three segments of equal time, so point i is reached at i / 3 whatever
        // the distances are.
        const Vec2 p = spline->pointAt(static_cast<float>(i) / 3.0f);
        EXPECT_NEAR(p.x, pts[i].x, 1e-3) << i;
        EXPECT_NEAR(p.y, pts[i].y, 1e-3) << i;
    }
    // Mid first segment, with the start point repeated before it: tangents are a quarter chord.
    const Vec2 mid = spline->pointAt(1.0f / 6.0f);
    EXPECT_NEAR(mid.x, 50.0f, 1e-3);
    // Half way along a Hermite segment lies the middle of its ends plus an eighth of the
    // difference of the tangents. With tangents (25, 0) and (25, 25), y is (0 - 25) / 8 = -3.125
    // and x stays at 50.
    EXPECT_NEAR(mid.y, -3.125f, 1e-3);

    node->setPosition(500, 500);
    node->runAction(spline);
    frames(1.0 / 60);
    // The first frame starts from the first point, not from where the node was.
    EXPECT_LT(std::abs(node->position().x), 3.0f);
    EXPECT_LT(std::abs(node->position().y), 1.0f);
    // The rest of the first 0.5 s, a third of the 1.5 s, brings the node to the second point.
    frames(0.5 - 1.0 / 60);
    EXPECT_NEAR(node->position().x, 100, 1e-2);
    EXPECT_NEAR(node->position().y, 0, 1e-2);
    frames(1.0);
    EXPECT_EQ(node->position(), Vec2(0, 100));
}

TEST_F(ActionTest, SplineOfOnePointStaysOnIt) {
    node->runAction(SplineMove::create(0.2, {{7, 8}}));
    frames(0.1);
    // The node started at (10, 20), so this also shows that a spline without any segment places
    // the node on its point.
    EXPECT_EQ(node->position(), Vec2(7, 8));
}

// --- sequences and leftover time ---

TEST_F(ActionTest, DelayThenCallRunsTheCallAtExactlyTheDelay) {
    unsigned long long calledAt = 0;
    double timeAt = 0;
    int calls = 0;
    node->runAction(Sequence::create({Delay::create(0.5), CallBack::create([&] {
                                          ++calls;
                                          calledAt = frameNumber();
                                          timeAt = director().time();
                                      })}));
    // Runs well past the delay so that a second call would show in the count.
    frames(2.0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(calledAt, 30u);
    EXPECT_NEAR(timeAt, 0.5, 1e-9);
}

TEST_F(ActionTest, SequenceStartsEachActionWhenReachedAndHandsOnTheRestOfTheFrame) {
    std::vector<Vec2> seen;
    // The calls record where the node is at the moment each is reached. The second move starts
    // only after the first has ended, so it adds onto (110, 20) and not onto the position at the
    // start of the sequence.
    node->runAction(Sequence::create({MoveBy::create(0.25, {100, 0}),
                                      CallBack::create([&] { seen.push_back(node->position()); }),
                                      MoveBy::create(0.25, {0, 50}),
                                      CallBack::create([&] { seen.push_back(node->position()); })}));
    frames(0.25);
    // The call follows in the very frame in which the move before it ends; waiting for the next
    // one would leave the list empty here.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], Vec2(110, 20));
    frames(0.25);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], Vec2(110, 70));
}

TEST_F(ActionTest, LeftoverOfAShortDelayMovesTheNextActionInTheSameFrame) {
    node->setPosition(0, 0);
    // If the rest of the frame were lost, the move would start a frame later and the node would
    // still be at 0 after this one.
    node->runAction(Sequence::create({Delay::create(0.01), MoveBy::create(1.0, {60, 0})}));
    frames(1.0 / 60);
    // The frame's 1/60 s minus the 0.01 s delay leaves 1/150 s for the move.
    EXPECT_NEAR(node->position().x, 60.0 * (1.0 / 60 - 0.01), 1e-4);
}

TEST_F(ActionTest, ParallelLastsAsLongAsItsLongestPart) {
    RefPtr<Parallel> both(Parallel::create({MoveBy::create(0.5, {50, 0}), RotateBy::create(1.0, 90)}));
    ASSERT_TRUE(both);
    EXPECT_DOUBLE_EQ(both->duration(), 1.0);
    unsigned long long calledAt = 0;
    // The sequence runs the parallel while the test keeps its own reference, so isDone() can still
    // be asked after it has ended.
    node->runAction(Sequence::create({both.get(), CallBack::create([&] { calledAt = frameNumber(); })}));
    frames(0.5);
    // The move has ended at half time with its full 50 units, but the parallel goes on until the
    // turn is over.
    EXPECT_EQ(node->position(), Vec2(60, 20));
    EXPECT_FALSE(both->isDone());
    frames(0.5 - 1.0 / 60);
    EXPECT_FALSE(both->isDone());
    frames(1.0 / 60);
    EXPECT_TRUE(both->isDone());
    EXPECT_EQ(node->rotation(), 90.0f);
    // The call lands in frame 60, the same one that finishes the turn.
    EXPECT_EQ(calledAt, 60u);
}

TEST_F(ActionTest, ParallelHandsOnWhatIsLeftAfterItsLongestPart) {
    node->setPosition(0, 0);
    node->runAction(Sequence::create({Parallel::create({Delay::create(0.005), Delay::create(0.01)}),
                                      MoveBy::create(1.0, {60, 0})}));
    frames(1.0 / 60);
    // What is left is counted from the longer delay: 1/60 s - 0.01 s moves the node by 0.4.
    // Counting from the shorter one would give 0.7.
    EXPECT_NEAR(node->position().x, 60.0 * (1.0 / 60 - 0.01), 1e-4);
}

TEST_F(ActionTest, RepeatForeverRestartsWithTheLeftover) {
    // Rounds of 0.04 s: with the leftover carried, the n-th round ends in frame ceil(2.4 n).
    std::vector<unsigned long long> ends;
    node->runAction(RepeatForever::create(
        Sequence::create({Delay::create(0.04), CallBack::create([&] { ends.push_back(frameNumber()); })})));
    frames(0.2);
    // 2.4, 4.8, 7.2, 9.6 and 12 rounded up. If the leftover were lost, each round would take three
    // whole frames and the ends would be 3, 6, 9 and 12.
    EXPECT_EQ(ends, (std::vector<unsigned long long>{3, 5, 8, 10, 12}));
    frames(0.8);
    // 1.0 s holds 25 rounds of 0.04 s, and the last of them ends in frame 60 itself. Any time lost
    // between rounds would leave the count short.
    EXPECT_EQ(ends.size(), 25u);
    EXPECT_EQ(node->runningActionCount(), 1u);
}

TEST_F(ActionTest, RepeatForeverOfAMoveKeepsMoving) {
    node->setPosition(0, 0);
    node->runAction(RepeatForever::create(MoveBy::create(0.25, {10, 0})));
    frames(1.0);
    // Four rounds of 10 units, each going on from where the one before it ended. The 0.1 s that
    // follow are 0.4 of a round, 4 units more.
    EXPECT_NEAR(node->position().x, 40, 1e-3);
    frames(0.1);
    EXPECT_NEAR(node->position().x, 44, 1e-3);
}

TEST_F(ActionTest, CallBackCallsOnceEvenWhenSteppedAgain) {
    int calls = 0;
    RefPtr<CallBack> call(CallBack::create([&] { ++calls; }));
    node->runAction(call.get());
    frames(0.5);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(call->isDone());
    // Steps the finished action by hand, which the node no longer does, to show that the function
    // is not called again.
    call->step(0.1);
    EXPECT_EQ(calls, 1);
}

// --- stopping ---

TEST_F(ActionTest, StoppedActionsAreNotSteppedAgain) {
    Action* move = node->runAction(MoveBy::create(1.0, {60, 0}));
    // Held by a reference because the test asks it for isDone() after the node has dropped it.
    RefPtr<Action> turn(node->runAction(RotateBy::create(1.0, 60)));
    EXPECT_EQ(node->runningActionCount(), 2u);
    frames(0.5);
    node->stopAction(move);
    EXPECT_EQ(node->runningActionCount(), 1u);
    frames(0.5);
    // The stopped move keeps the half it had done, 10 + 30 = 40, and neither finishes nor goes
    // back.
    EXPECT_NEAR(node->position().x, 40, 1e-3);
    EXPECT_EQ(node->rotation(), 60.0f);
    EXPECT_TRUE(turn->isDone());
}

TEST_F(ActionTest, ACallBackMayStopItsOwnNodesActions) {
    int later = 0;
    // The call removes the sequence that is being stepped at that moment. The next call in it
    // needs no time and would otherwise follow in the same frame, so the sequence has to notice
    // the stop before going on.
    node->runAction(Sequence::create({Delay::create(0.1), CallBack::create([&] { node->stopAllActions(); }),
                                      CallBack::create([&] { ++later; })}));
    node->runAction(MoveBy::create(1.0, {100, 0}));
    frames(1.0);
    EXPECT_EQ(later, 0);
    // The move, started second, ran five frames; in the sixth the call stopped it before its turn.
    EXPECT_NEAR(node->position().x, 10 + 100.0 * 5 / 60, 1e-3);
    EXPECT_EQ(node->runningActionCount(), 0u);
}

TEST_F(ActionTest, ACallBackMayRemoveItsNodeFromTheScene) {
    bool destroyed = false;
    enginetest::Probe* probe = enginetest::Probe::create("probe", &destroyed);
    scene->addChild(probe);
    // The call takes away the node whose action is running it, so the node and the action have to
    // outlive the step in progress; the node is destroyed only after that.
    probe->runAction(Sequence::create({Delay::create(0.1), CallBack::create([&] { probe->removeFromParent(); })}));
    frames(0.2);
    EXPECT_TRUE(destroyed);
}

TEST_F(ActionTest, CloneRepeatsTheSameChange) {
    MoveBy* move = MoveBy::create(0.5, {20, 0});
    // Cloning a sequence has to copy its parts as well. The original is never run, so the whole
    // change seen below comes from the copy.
    Action* copy = Sequence::create({move, RotateBy::create(0.5, 30)})->clone();
    ASSERT_NE(copy, nullptr);
    node->runAction(copy);
    frames(1.0);
    EXPECT_EQ(node->position(), Vec2(30, 20));
    EXPECT_EQ(node->rotation(), 30.0f);
}

}  // namespace
