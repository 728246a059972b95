// Easing curves at sample times, and the eased action wrapper.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/actions/Actions.h"
#include "engine/actions/Easing.h"
#include "support/EngineFixture.h"

namespace {

using namespace eng;

// Checks easing curves in two ways: as plain functions of progress, and wrapped around a move that
// runs in a scene. The parameterised test feeds each table row through Eased::apply(); the scene
// tests then show that the curved progress reaches the inner action, even beyond 1, and that the
// action still ends exactly on its target.
struct CurveCase {
    std::string name;
    EaseCurve curve;
    float period;
    double expected[5];  // at t = 0, 0.25, 0.5, 0.75, 1
};

class EasingCurves : public ::testing::TestWithParam<CurveCase> {};

// Expected values worked out from the curves' definitions.
const CurveCase kCurves[] = {
    {"quadraticOut", EaseCurve::QuadraticOut, 0.3f, {0, 0.4375, 0.75, 0.9375, 1}},
    {"quarticOut", EaseCurve::QuarticOut, 0.3f, {0, 0.68359375, 0.9375, 0.99609375, 1}},
    {"backIn", EaseCurve::BackIn, 0.3f, {0, -0.0641365625, -0.0876975, 0.1825903125, 1}},
    {"elasticOut_p03", EaseCurve::ElasticOut, 0.3f, {0, 0.9116116524, 1.015625, 1.0055242717, 1}},
    {"elasticOut_p045", EaseCurve::ElasticOut, 0.45f, {0, 1.1661157561, 0.9760611112, 1.0027621359, 1}},
    {"bounceOut", EaseCurve::BounceOut, 0.3f, {0, 0.47265625, 0.765625, 0.97265625, 1}},
};

TEST_P(EasingCurves, MatchTheFormulaAtSampleTimes) {
    const CurveCase& c = GetParam();
    // The Delay is only there because Eased needs an inner action; apply() returns the curve's
    // value. For quadraticOut at 0.25 that is 1 - 0.75² = 0.4375.
    Eased* eased = Eased::create(Delay::create(1.0), c.curve, c.period);
    ASSERT_NE(eased, nullptr);
    const float times[5] = {0, 0.25f, 0.5f, 0.75f, 1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(eased->apply(times[i]), c.expected[i], 2e-6) << c.name << " at t=" << times[i];
    }
    // The ends are exact, so eased actions land exactly on their end values.
    EXPECT_EQ(eased->apply(0.0f), 0.0f);
    EXPECT_EQ(eased->apply(1.0f), 1.0f);
    // Releases the actions made above; eased must not be used after this.
    AutoreleasePool::instance().drain();
}

INSTANTIATE_TEST_SUITE_P(Curves, EasingCurves, ::testing::ValuesIn(kCurves),
                         [](const auto& info) { return info.param.name; });

TEST(EasingFunctions, BounceOutSegmentsMeetAtTheirJoints) {
    // Each parabola ends where the next begins: 1, then the three bounce floors.
    const float joints[] = {1.0f / 2.75f, 2.0f / 2.75f, 2.5f / 2.75f};
    // The value at each joint is 1, as in 7.5625 × (1 / 2.75)² = 1. The steepest slope there is
    // 5.5, so a step of 1e-4 changes it by about 5.5e-4, well within 2e-3.
    for (float j : joints) {
        EXPECT_NEAR(easing::bounceOut(j - 1e-4f), easing::bounceOut(j + 1e-4f), 2e-3) << j;
    }
    EXPECT_NEAR(easing::bounceOut(0.95f), 7.5625 * (0.95 - 2.625 / 2.75) * (0.95 - 2.625 / 2.75) + 0.984375, 1e-6);
}

TEST(EasingFunctions, ElasticOutIsExactAtTheEnds) {
    for (float p : {0.3f, 0.45f, 1.0f}) {
        EXPECT_EQ(easing::elasticOut(0.0f, p), 0.0f);
        // The formula alone misses this end: with period 0.3 it gives 1 + 0.5 / 1024, about
        // 1.0005.
        EXPECT_EQ(easing::elasticOut(1.0f, p), 1.0f);
    }
}

class EasedActionTest : public enginetest::EngineTest {};

TEST_F(EasedActionTest, PassesTheCurvedProgressToTheInnerAction) {
    Scene* scene = runNewScene();
    Node* node = Node::create();
    scene->addChild(node);
    node->runAction(Eased::create(MoveBy::create(1.0, {100, 0}), EaseCurve::QuadraticOut));
    frames(0.5);
    // Half way, quadraticOut gives 1 - 0.5² = 0.75 of the 100 units.
    EXPECT_NEAR(node->position().x, 75.0f, 1e-3);
    frames(0.5);
    EXPECT_EQ(node->position(), Vec2(100, 0));
    EXPECT_EQ(node->runningActionCount(), 0u);
}

TEST_F(EasedActionTest, ElasticOutOvershootsBeyondTheEndPoint) {
    Scene* scene = runNewScene();
    Node* node = Node::create();
    scene->addChild(node);
    node->runAction(Eased::create(MoveTo::create(1.0, {100, 0}), EaseCurve::ElasticOut, 0.3f));
    frames(0.5);
    // The curve gives 1.015625 at half time, so progress above 1 must reach the move unclamped.
    EXPECT_NEAR(node->position().x, 101.5625f, 1e-3);
    frames(0.5);
    EXPECT_EQ(node->position(), Vec2(100, 0));
}

TEST_F(EasedActionTest, NullInnerGivesNoAction) {
    EXPECT_EQ(Eased::create(nullptr, EaseCurve::BounceOut), nullptr);
}

}  // namespace
