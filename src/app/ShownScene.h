// The name of what a scene shows, for the launchers' start-up milestones.
#pragma once

#include <string>

namespace eng {
class Node;
class Scene;
}

// The class name of the scene, or of its first layer when it is a plain engine scene
// ("SceneMenu", "SceneGame"), without its namespace.
std::string shownSceneName(eng::Scene& scene);

// The running scene's first layer (the game's scenes are a plain scene holding their layer, such
// as a SceneGame or a SceneMenu), or null when no scene runs or it holds nothing.
eng::Node* shownLayer();
