// The first screen: the logo on white while the pictures load, then the title screen.
#pragma once

#include "engine/nodes/Scene.h"

// Counts the launch for the rate prompt, requests the three sprite sheets and the background
// picture, and on the first frame in which all four have completed preloads the sounds,
// registers the sheets' frames and replaces itself with the title screen, once.
class SceneLoading : public eng::Layer {
public:
    // A new scene holding a loading layer; the scene stays empty (and nothing loads) when the
    // layer cannot be made. Null only when the scene itself cannot be allocated.
    static eng::Scene* createScene();

    // Initialisation hook: initialize, loadTextures, then the per-frame hook.
    bool init() override;
    // Per-frame hook: makes the switch to the title screen once every picture is in.
    void update(float dt) override;

    // Counts the launch and shows the logo on white.
    void initialize();
    // Requests the sheets' pictures and the background picture.
    void loadTextures();
    // Preloads the music, then the effects.
    void loadSound();

    // True from initialize until the switch to the title screen has been made.
    bool isLoading = false;

protected:
    friend struct eng::Creation;
    SceneLoading() = default;
    ~SceneLoading() override;
};
