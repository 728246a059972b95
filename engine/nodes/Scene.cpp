// Scenes, layers and the colour layer.
#include "engine/nodes/Scene.h"

#include "engine/director/Director.h"
#include "engine/drawing/Renderer.h"

namespace eng {

Scene* Scene::create() { return adoptAutoreleased(new (std::nothrow) Scene()); }

bool Scene::init() {
    if (!Node::init()) return false;
    setContentSize(Director::instance().designSize());
    return true;
}

Layer* Layer::create() { return adoptAutoreleased(new (std::nothrow) Layer()); }

bool Layer::init() {
    if (!Node::init()) return false;
    setContentSize(Director::instance().designSize());
    return true;
}

ColorLayer* ColorLayer::create(Color4B color) {
    return adoptAutoreleased(new (std::nothrow) ColorLayer(), [&](ColorLayer* o) { return o->init(color); });
}

bool ColorLayer::init(Color4B color) {
    if (!Layer::init()) return false;
    setColor({color.r, color.g, color.b});
    setOpacity(color.a);
    return true;
}

void ColorLayer::draw(Renderer& renderer, const DrawState& state) {
    if (state.opacity == 0) return;
    renderer.fillRect(state.transform, contentSize(),
                      Color4B(state.color.r, state.color.g, state.color.b, state.opacity));
}

}  // namespace eng
