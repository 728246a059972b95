// Board tiles: colours and frames, size, touch box, marks and the drop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Block.h"
#include "engine/actions/Easing.h"
#include "game/support/GameFixture.h"

namespace {

class BlockTest : public gametest::EngineTest {};

TEST_F(BlockTest, CreateSetsSizePositionColourAndClearMarks) {
    Block* b = Block::create(57, 55, 4);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->position(), eng::Vec2(57, 55));
    EXPECT_EQ(b->anchorPoint(), eng::Vec2(0.5f, 0.5f));
    EXPECT_EQ(b->getType(), 4);
    EXPECT_TRUE(b->isType(4));
    EXPECT_TRUE(b->showsFrame(frame("block-4")));
    EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(b->isAction());
    EXPECT_FALSE(b->isParsed());
    // The box is 70 by 70 around the centre (57, 55), so it spans 22 to 92 across and 20 to 90 up.
    const eng::Rect box = b->boundingBox();
    EXPECT_FLOAT_EQ(box.size.width, 70.0f);
    EXPECT_FLOAT_EQ(box.size.height, 70.0f);
}

TEST_F(BlockTest, CreateWithColourZeroIsInvisibleWithTheFirstColoursFrame) {
    Block* b = Block::create(0, 0, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getType(), 0);
    EXPECT_FALSE(b->isVisible());
    // A block made with colour 0 still carries the frame of colour 1 while it is hidden.
    EXPECT_TRUE(b->showsFrame(frame("block-1")));
}

struct TypeCase {
    int set;
    int type;
    bool visible;
    const char* frame;  // the frame shown afterwards
};

TEST_F(BlockTest, SetTypeSwapsFramesHidesEmptyAndTurnsOutOfRangeIntoColourOne) {
    Block* b = Block::create(100, 100, 1);
    ASSERT_NE(b, nullptr);
    // Applied one after the other to the same block.
    const std::vector<TypeCase> table = {
        {0, 0, false, "block-1"},  // hidden, frame left as it was
        {3, 3, true, "block-3"},   {5, 5, true, "block-5"}, {0, 0, false, "block-5"}, {7, 1, true, "block-1"},
        {2, 2, true, "block-2"},   {-1, 1, true, "block-1"}, {6, 1, true, "block-1"},
    };
    // The order of the rows matters. Setting 0 hides the block and leaves its frame, so the first
    // 0 shows block-1 and the one after 5 shows block-5. 7, 6 and -1 lie outside 0 to 5 and turn
    // into colour 1.
    for (const TypeCase& k : table) {
        b->setType(k.set);
        EXPECT_EQ(b->getType(), k.type) << k.set;
        EXPECT_EQ(b->isVisible(), k.visible) << k.set;
        EXPECT_TRUE(b->showsFrame(frame(k.frame))) << k.set;
        EXPECT_FLOAT_EQ(b->boundingBox().size.width, 70.0f) << k.set;
    }
}

struct TouchCase {
    float x, y;
    bool inside;
};

TEST_F(BlockTest, IsTouchedIncludesTheEdges) {
    Block* b = Block::create(57, 55, 2);
    ASSERT_NE(b, nullptr);
    // The box reaches 35 units each way from (57, 55). Points on an edge or corner such as (22,
    // 20) count as inside; 0.1 beyond an edge is outside.
    const std::vector<TouchCase> table = {
        {57, 55, true},  {22, 20, true},    {92, 90, true},   {22, 90, true},  {92, 20, true},
        {21.9f, 55, false}, {92.1f, 55, false}, {57, 19.9f, false}, {57, 90.1f, false},
    };
    for (const TouchCase& k : table) EXPECT_EQ(b->isTouched(k.x, k.y), k.inside) << k.x << "," << k.y;
}

TEST_F(BlockTest, CoordinatesAndMarksAreKept) {
    Block* b = Block::create(0, 0, 1);
    ASSERT_NE(b, nullptr);
    b->setCoor(7, 3);
    EXPECT_EQ(b->getCoor(), std::make_pair(7, 3));
    b->setAction(true);
    b->setParsed(true);
    EXPECT_TRUE(b->isAction());
    EXPECT_TRUE(b->isParsed());
    // The two marks are separate: clearing one leaves the other.
    b->setAction(false);
    EXPECT_FALSE(b->isAction());
    EXPECT_TRUE(b->isParsed());
}

TEST_F(BlockTest, DropBouncesToTheHeightOverOneSecond) {
    eng::Scene* scene = eng::Scene::create();
    Block* b = Block::create(120, 600, 3);
    ASSERT_NE(b, nullptr);
    scene->addChild(b);
    eng::Director::instance().runScene(scene);
    b->drop(250);
    advance(0.5);
    EXPECT_FLOAT_EQ(b->position().x, 120);
    // Halfway through, y is the start plus the eased share of the way, which is 250 - 600 = -350;
    // x stays at 120.
    EXPECT_NEAR(b->position().y, 600 + (250 - 600) * eng::easing::bounceOut(0.5f), 0.01);
    advance(0.5);
    // At the full second the block lies on the target itself, and the finished action no longer
    // counts as running.
    EXPECT_EQ(b->position(), eng::Vec2(120, 250));
    EXPECT_EQ(b->runningActionCount(), 0u);
}

}  // namespace
