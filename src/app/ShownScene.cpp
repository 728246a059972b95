// Naming the running scene by its class.
#include "app/ShownScene.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"

std::string shownSceneName(eng::Scene& scene) {
    eng::Node* shown = &scene;
    if (typeid(scene) == typeid(eng::Scene) && scene.childCount() > 0) shown = scene.children().front();
    const char* mangled = typeid(*shown).name();
    int status = 0;
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : mangled;
    std::free(readable);
    const std::size_t colons = name.rfind("::");
    return colons == std::string::npos ? name : name.substr(colons + 2);
}

eng::Node* shownLayer() {
    eng::Scene* scene = eng::Director::instance().runningScene();
    return scene && scene->childCount() > 0 ? static_cast<eng::Node*>(scene->children().front()) : nullptr;
}
