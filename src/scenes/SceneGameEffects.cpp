// The game scene's effects: the burst of a removed block ("+N" and four stars) and the combo banner.
#include <cstdlib>
#include <string>

#include "app/ResourceManager.h"
#include "core/SceneGame.h"
#include "engine/actions/Actions.h"
#include "engine/actions/Easing.h"
#include "engine/nodes/BitmapLabel.h"
#include "engine/nodes/Sprite.h"

namespace {

// Where each of the four stars flies: right or left, high arc or nearly straight.
struct StarPath {
    float side;  // +1 right, -1 left
    bool high;   // arcs high above the straight line; otherwise dips slightly below it
};
constexpr StarPath kStarPaths[4] = {{1.0f, true}, {-1.0f, true}, {1.0f, false}, {-1.0f, false}};

// Runs a fade-out of `seconds` on the node, then takes it off its parent with cleanup.
void fadeAway(eng::Node* node, double seconds) {
    node->runAction(eng::Sequence::create({
        eng::FadeOut::create(seconds),
        eng::CallBack::create([node] { node->removeFromParent(true); }),
    }));
}

}  // namespace

eng::SpriteFrame* SceneGame::getStarFrame(int type) {
    static constexpr const char* kStars[] = {"star-green", "star-green", "star-yellow", "star-red", "star-blue", "star-cyan"};
    const char* name = type >= 1 && type <= 5 ? kStars[type] : kStars[0];
    return ResourceManager::getInstance()->getFrame(name, "png");
}

void SceneGame::createEffect(int c, int r, int points) {
    // Two units below the cell's centre.
    const eng::Vec2 at{BoardModel::centreX(c), BoardModel::centreY(r) - 2.0f};
    const int colour = BoardModel::onBoard(c, r) ? board.block(c, r).type : 0;

    if (panel) {
        if (eng::BitmapLabel* text = eng::BitmapLabel::create("+" + std::to_string(points), "fonts/font-3.fnt")) {
            text->setScale(0.0f);
            text->setPosition(at);
            panel->addChild(text, 2);
            text->runAction(eng::Eased::create(eng::ScaleTo::create(0.3, 0.3f), eng::EaseCurve::ElasticOut, 0.3f));
            text->runAction(eng::Sequence::create({eng::Delay::create(0.3), eng::MoveBy::create(0.5, {0.0f, 10.0f})}));
            fadeAway(text, 0.8);
        }
    }

    // The four numbers of every star are drawn even when a star cannot be shown, so that the
    // sequence of random numbers stays the same for everything drawn after it.
    eng::SpriteFrame* starFrame = getStarFrame(colour);
    for (const StarPath& path : kStarPaths) {
        eng::Sprite* star = panel ? eng::Sprite::createWithFrame(starFrame) : nullptr;
        std::rand();  // drawn and thrown away
        if (star) {
            star->setScale(1.2f);
            star->setPosition(at);
            panel->addChild(star, 2);
        }
        const int a = std::rand();
        const int b = std::rand();
        const int e = std::rand();
        if (!star) continue;
        const eng::Vec2 by{path.side * static_cast<float>(50 + a % 20), -static_cast<float>(40 + b % 30)};
        const float height = path.high ? static_cast<float>(70 + e % 20) : -static_cast<float>(e % 20);
        star->runAction(eng::RotateBy::create(1.2, 720.0f));
        star->runAction(eng::JumpBy::create(1.0, by, height, 1));
        fadeAway(star, 1.2);
    }
}

void SceneGame::showComboBanner(const char* frameName) {
    eng::SpriteFrame* frame = ResourceManager::getInstance()->getFrame(frameName ? frameName : "", "png");
    if (!comboBanner) {
        // The banner lives on the panel; without one there is nowhere to show it.
        if (!panel) return;
        eng::Sprite* banner = eng::Sprite::createWithFrame(frame);
        if (!banner) return;
        banner->setPosition(panel->contentSize().width * 0.5f, panel->contentSize().height * 0.5f);
        panel->addChild(banner, 2);
        comboBanner = banner;
    }
    comboBanner->setFrame(frame);
    comboBanner->setScale(0.0f);
    comboBanner->setOpacity(255);
    comboBanner->stopAllActions();
    eng::Sprite* banner = comboBanner;
    comboBanner->runAction(eng::Sequence::create({
        eng::Eased::create(eng::ScaleTo::create(0.5, 1.0f), eng::EaseCurve::ElasticOut, 0.3f),
        eng::Delay::create(0.5),
        eng::CallBack::create([banner] { banner->runAction(eng::FadeOut::create(0.5)); }),
    }));
}
