// The application object: start-up, going to the background and back, and the ordered shutdown.
#pragma once

#include <string>

#include "engine/director/Application.h"

// The host's JNI environment, declared as jni.h does in C++: the web build has no jni.h.
struct JNIEnv_;
typedef JNIEnv_ JNIEnv;

// Driven by the platform: start() once, then background() and foreground() as the app leaves and
// returns. Besides the hooks it keeps two class-wide flags through which a game scene notices that
// the player left the app during a game, so that it pauses on return.
class AppShell : public eng::Application {
public:
    // True exactly while a game scene exists.
    static bool is_in_game;
    // Set when the app went to the background during a game; the game scene clears it.
    static bool is_hide;

    // A game scene's constructor and destructor report here. Scenes overlap when one game scene
    // replaces another (the old one lives until the fade's midpoint), so they are counted.
    static void gameSceneCreated();
    static void gameSceneDestroyed();

    // Ends a run that cannot be played (a file the game cannot do without is missing or damaged):
    // writes the message as one error line, asks the director to end after this frame and makes
    // exitStatus() 1.
    static void endUnplayable(const std::string& message);
    // What the process exits with: 1 once the run was ended as unplayable, else 0.
    static int exitStatus() { return exitStatus_; }

    AppShell() = default;
    ~AppShell() override;

    // Keeps the view in use (or opens a window titled "Quillory"), sets the 768 × 1280 show-all
    // design resolution and the 1/60 s frame interval, sets the exit status back to 0 and runs
    // the loading scene. Always true.
    bool start() override;
    // Stops the frame loop and every sound effect; notes a game left in the background.
    void background() override;
    // Restarts the frame loop and resumes the music (nothing while music is off).
    void foreground() override;
    // The app may end now: a level on screen keeps its run as the pause dialog's home button
    // does, so that play continues it (SceneGame::saveOnClose). Elsewhere everything is already
    // stored as it happened.
    void saveState() override;
    // 8-bit red, green, blue and alpha, a 24-bit depth and an 8-bit stencil buffer.
    void surfaceAttributes(eng::SurfaceAttributes& attributes) override;

    // Stops the services in order: scenes, HTTP client, textures, audio, settings. After it only
    // the platform's own objects remain (the window the platform made, SDL).
    void shutdown();

private:
    static int gameScenes_;
    static int exitStatus_;
};

// The library's start-up entry point, once the host's virtual machine is known (env may be null
// and is not used): writes its one line to the system log and makes the application object,
// replacing (and destroying) one made before. Returns the new object.
AppShell* appInit(JNIEnv* env);
