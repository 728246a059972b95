// Frame animation: the frame shown at each moment, on a sprite and on a node that is not one.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "engine/actions/Actions.h"
#include "engine/nodes/Sprite.h"
#include "engine/resources/Animation.h"
#include "engine/resources/SpriteFrame.h"
#include "engine/resources/Texture.h"
#include "support/EngineFixture.h"

namespace {

using namespace eng;

// Three 16x16 frames are cut side by side from one 48x16 texture, at x 0, 16 and 32, and played
// for 0.1 s each. Nothing is drawn into the texture, as the tests ask which frame is shown and not
// what it looks like.
class ActionFrameTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 48, 16, 32, SDL_PIXELFORMAT_RGBA32);
        ASSERT_NE(surface, nullptr);
        texture = RefPtr<Texture>(Texture::createFromSurface(surface, "test/strip.png"));
        ASSERT_TRUE(texture);
        for (int i = 0; i < 3; ++i) {
            SpriteFrame* f = SpriteFrame::create(texture.get(), Rect(16.0f * i, 0, 16, 16), false, {}, {16, 16});
            ASSERT_NE(f, nullptr);
            frames_.push_back(f);
        }
        animation = RefPtr<Animation>(Animation::create(frames_, 0.1f));
        ASSERT_TRUE(animation);
    }
    RefPtr<Texture> texture;
    std::vector<SpriteFrame*> frames_;  // kept alive by the animation
    RefPtr<Animation> animation;
};

TEST_F(ActionFrameTest, ShowsEachFrameForItsShareOfTheTime) {
    Scene* scene = runNewScene();
    Sprite* sprite = Sprite::createWithFrame(frames_[0]);
    ASSERT_NE(sprite, nullptr);
    scene->addChild(sprite);
    RefPtr<FrameAnimation> play(FrameAnimation::create(animation.get()));
    ASSERT_TRUE(play);
    EXPECT_NEAR(play->duration(), 0.3, 1e-6);
    sprite->runAction(play.get());
    struct Sample { int frame; int shown; };
    // At 60 frames a second each picture lasts 6 frames: frame 9 is at 0.15 s and shows the
    // second, frame 15 at 0.25 s the third. The samples keep clear of the changes at 6 and 12,
    // where rounding would decide. At 18 the animation is over and its last picture stays.
    const Sample samples[] = {{1, 0}, {3, 0}, {9, 1}, {15, 2}, {18, 2}};
    int at = 0;
    for (const Sample& s : samples) {
        // The counter only goes forward, so the samples must be in rising order.
        while (at < s.frame) {
            frames(1.0 / 60);
            ++at;
        }
        EXPECT_TRUE(sprite->showsFrame(frames_[s.shown])) << "frame " << s.frame;
    }
    EXPECT_TRUE(play->isDone());
}

TEST_F(ActionFrameTest, OnANodeThatIsNoSpriteItDoesNothing) {
    Scene* scene = runNewScene();
    Node* node = Node::create();
    scene->addChild(node);
    RefPtr<Action> play(node->runAction(FrameAnimation::create(animation.get())));
    // This is longer than the animation's 0.3 s: without a sprite to change, the action must still
    // run out its time and finish.
    frames(0.5);
    EXPECT_TRUE(play->isDone());
}

}  // namespace
