// Naming the running scene by its class.
#include "app/ShownScene.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"

namespace {

// A class of the global namespace is named "<length><name>" by the C++ ABI of the compilers used
// here: read at once, without the demangler (which the web page's first part of the code then
// need not hold). "" for any other name.
std::string globalClassName(const char* mangled) {
    char* end = nullptr;
    const long length = std::strtol(mangled, &end, 10);
    if (end == mangled || length <= 0 || std::strlen(end) != static_cast<std::size_t>(length)) return "";
    return end;
}

}  // namespace

std::string shownSceneName(eng::Scene& scene) {
    eng::Node* shown = &scene;
    if (typeid(scene) == typeid(eng::Scene) && scene.childCount() > 0) shown = scene.children().front();
    const char* mangled = typeid(*shown).name();
    if (std::string plain = globalClassName(mangled); !plain.empty()) return plain;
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
