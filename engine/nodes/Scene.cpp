// Scenes, layers and the colour layer.
#include "engine/nodes/Scene.h"

#include "engine/drawing/Renderer.h"

namespace eng {

namespace {
// Sizes scenes and layers to a shared design area and fills colour layers with a flat colour. Each
// init() copies the area, so setDesignSize() has to run before they are created; existing ones
// keep their old size.
Size designArea{768, 1280};
}  // namespace

void Scene::setDesignSize(Size size) { designArea = size; }

Size Scene::designSize() { return designArea; }

Scene* Scene::create() { return createAutoreleased<Scene>(); }

bool Scene::init() {
    if (!Node::init()) return false;
    setContentSize(designArea);
    return true;
}

Layer* Layer::create() { return createAutoreleased<Layer>(); }

bool Layer::init() {
    if (!Node::init()) return false;
    setContentSize(Scene::designSize());
    return true;
}

ColorLayer* ColorLayer::create(Color4B color) { return createAutoreleased<ColorLayer>(color); }

bool ColorLayer::init(Color4B color) {
    if (!Layer::init()) return false;
    // The fill is stored as the node's tint and opacity, so it fades with its ancestors and also
    // tints the layer's children.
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
