// The name of what a scene shows, for the launchers' start-up milestones.
#pragma once

#include <string>

namespace eng {
class Scene;
}

// The class name of the scene, or of its first layer when it is a plain engine scene
// ("SceneMenu", "SceneGame"), without its namespace.
std::string shownSceneName(eng::Scene& scene);
