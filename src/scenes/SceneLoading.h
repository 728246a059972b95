// The first screen: the logo on white while the pictures load, then the title screen.
#pragma once

#include "engine/nodes/Scene.h"

// Counts the launch for the rate prompt, requests the three sprite sheets and the background
// picture, and on the first frame in which all four have completed (and the stored settings are
// at hand) registers the sheets' frames, preloads the sounds and replaces itself with the title
// screen, once. When a file the game cannot be played without turns out missing or damaged, it
// ends the run instead (AppShell::endUnplayable).
class SceneLoading : public eng::Layer {
public:
    // A new scene holding a loading layer; the scene stays empty (and nothing loads) when the
    // layer cannot be made. Null only when the scene itself cannot be allocated.
    static eng::Scene* createScene();

    // Initialisation hook: initialize, loadTextures, then the per-frame hook.
    bool init() override;
    // Per-frame hook: once every picture is in, makes the switch to the title screen, or ends an
    // unplayable run.
    void update(float dt) override;

    // Counts the launch (once the stored settings are at hand) and shows the logo on white.
    void initialize();
    // Reads the launch counter into DataHolder::rate and, unless the player has rated, stores it
    // one higher.
    static void countLaunch();
    // Requests the sheets' pictures and the background picture, holding back the problems with
    // essential files until update decides.
    void loadTextures();
    // Preloads the music, then the effects.
    void loadSound();

    // True from initialize until every picture is in (the switch to the title screen made, or the
    // run ended).
    bool isLoading = false;

protected:
    friend struct eng::Creation;
    // The switch: the sheets registered, the sounds preloaded, the title screen in (or the run
    // ended).
    void switchToMenu();
    SceneLoading() = default;
    ~SceneLoading() override;
};
