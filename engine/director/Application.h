// The application object: the game derives from it and the platform drives its hooks.
#pragma once

namespace eng {

// Buffer sizes asked of the drawing surface.
struct SurfaceAttributes {
    int red = 8, green = 8, blue = 8, alpha = 8, depth = 24, stencil = 8;
};

// The one application. The platform calls start() once, then background() and foreground() when
// the app leaves and returns to the foreground, saveState() when it may end the app;
// surfaceAttributes() before it makes the surface.
class Application {
public:
    virtual ~Application();
    // Start hook: sets up the view and runs the first scene. Returns success.
    virtual bool start() = 0;
    // The app leaves the foreground.
    virtual void background() = 0;
    // The app returns to the foreground.
    virtual void foreground() = 0;
    // The platform may end the app from now on without another call (its window closed, the
    // process asked to stop, its page hidden or unloaded): the moment to keep what must outlive
    // it. The app may also go on afterwards. The base keeps nothing.
    virtual void saveState();
    // Asks for the surface's buffers; the base keeps the defaults.
    virtual void surfaceAttributes(SurfaceAttributes& attributes);

    // The application object alive now, or null.
    static Application* instance();
    static const SurfaceAttributes& requestedSurface();

protected:
    Application();
};

}  // namespace eng
