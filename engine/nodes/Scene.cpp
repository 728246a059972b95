// Scenes, layers and the colour layer.
#include "engine/nodes/Scene.h"

#include "engine/director/Director.h"
#include "engine/drawing/Renderer.h"

namespace eng {

namespace {

template <class T>
T* finish(T* node) {
    if (!node) return nullptr;
    if (!node->init()) {
        node->release();
        return nullptr;
    }
    node->autorelease();
    return node;
}

}  // namespace

Scene* Scene::create() { return finish(new (std::nothrow) Scene()); }

bool Scene::init() {
    if (!Node::init()) return false;
    setContentSize(Director::instance().designSize());
    return true;
}

Layer* Layer::create() { return finish(new (std::nothrow) Layer()); }

bool Layer::init() {
    if (!Node::init()) return false;
    setContentSize(Director::instance().designSize());
    return true;
}

ColorLayer* ColorLayer::create(Color4B color) {
    auto* layer = new (std::nothrow) ColorLayer();
    if (!layer) return nullptr;
    if (!layer->init(color)) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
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
