// Scenes and layers: full-screen containers, and the coloured layer.
#pragma once

#include "engine/nodes/Node.h"

namespace eng {

// The root of what the director shows. Covers the design area with its origin at the bottom left.
class Scene : public Node {
public:
    // A new empty scene, autoreleased; null when allocation fails.
    static Scene* create();
    // A new scene holding one new node of type L (made by createAutoreleased<L>()); the scene stays
    // empty when that node cannot be made. Null only when the scene itself cannot be allocated.
    template <class L>
    static Scene* createHolding() {
        Scene* scene = create();
        if (scene) {
            if (L* layer = createAutoreleased<L>()) scene->addChild(layer);
        }
        return scene;
    }
    bool init() override;
    // The size every new scene and layer takes: the design area. The director keeps it.
    static void setDesignSize(Size size);
    static Size designSize();

protected:
    friend struct Creation;
    Scene() = default;
};

// A full-screen node that games derive their screens from. Anchor (0, 0), size of the design area.
class Layer : public Node {
public:
    static Layer* create();
    bool init() override;

protected:
    friend struct Creation;
    Layer() = default;
};

// A layer filled with one colour; its opacity comes from the colour's alpha.
class ColorLayer : public Layer {
public:
    // A full-screen layer of the colour; null when allocation fails.
    static ColorLayer* create(Color4B color);
    bool init(Color4B color);
    void draw(Renderer& renderer, const DrawState& state) override;

protected:
    friend struct Creation;
    ColorLayer() = default;
    using Layer::init;
};

}  // namespace eng
