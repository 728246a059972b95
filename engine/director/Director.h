// The director: the running scene, design resolution, the frame loop and its clock.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/nodes/Scheduler.h"
#include "engine/input/Input.h"

namespace eng {

class Scene;
class View;
class Renderer;

// One frame, in order: swap in a scene asked for by replaceScene, drain the main-thread queue
// (texture and HTTP completions), deliver the view's input, advance the scheduler, advance a
// transition, draw, drain the autorelease pool.
class Director {
public:
    static Director& instance();

    // The view that the director draws into and takes input from; the director does not own it.
    void setView(View* view);
    View* view() const { return view_; }
    Renderer* renderer() const;

    // Design resolution with show-all: the design area is scaled by the smaller of the two
    // ratios view/design, centred, with empty bands on the other sides.
    void setDesignResolution(float width, float height);
    Size designSize() const { return design_; }
    // The letterboxed viewport in view pixels (origin top left) and the scale design → pixels.
    Rect viewportInPixels() const;
    float pixelsPerUnit() const;
    // A view pixel position (origin top left) in design units (origin bottom left).
    Vec2 pixelToDesign(Vec2 pixel) const;

    void setFrameInterval(double seconds) { interval_ = seconds; }
    double frameInterval() const { return interval_; }

    // Runs the first scene at once; with a scene already running it acts as replaceScene.
    void runScene(Scene* scene);
    // Replaces the running scene at the start of the next frame; the old one exits and is cleaned up.
    // Requests made during a fade: in its first half the newest one becomes the scene shown at the
    // midpoint; in its second half the newest one is served when the fade has ended.
    void replaceScene(Scene* scene);
    // Replaces the running scene through a fade: the old scene fades to the colour over the first
    // half and keeps running until then; the new one enters at the midpoint and fades in from the
    // colour over the second half. No touch reaches either scene meanwhile.
    void replaceScene(Scene* scene, float duration, Color3B through);
    Scene* runningScene() const { return running_.get(); }
    bool isInTransition() const;

    // Runs one frame of dt seconds.
    void stepFrame(double dt);
    // Tests: runs round(seconds / frameInterval()) frames of exactly frameInterval() each; returns
    // the frames run (none while the loop is stopped).
    int advance(double seconds);
    // Time of the frame loop's clock: virtual in tests, real in the app.
    double time() const { return scheduler_.time(); }

    // Background and foreground: a stopped loop runs no frames (the app's loop asks isLoopRunning).
    void stopLoop() { loopRunning_ = false; }
    void startLoop() { loopRunning_ = true; }
    bool isLoopRunning() const { return loopRunning_; }
    // Asks the application to end after this frame.
    void end() { endRequested_ = true; }
    bool endRequested() const { return endRequested_; }

    // Opens an http or https link through the platform's opener; returns whether it was handed over
    // (any other kind of link is refused and never reaches the opener).
    bool openURL(const std::string& url);
    // Replaces the platform's opener (the default runs xdg-open, without a shell).
    void setUrlOpener(std::function<bool(const std::string&)> opener) { opener_ = std::move(opener); }

    // Draws something of the platform's above the scene and any transition (the host's toasts);
    // drawScene calls it last, before presenting.
    void setOverlayDrawer(std::function<void(Renderer&)> drawer) { overlay_ = std::move(drawer); }
    const std::function<void(Renderer&)>& overlayDrawer() const { return overlay_; }

    Scheduler& scheduler() { return scheduler_; }
    InputDispatcher& input() { return input_; }

    // Draws the running scene (and a transition) into the view now; called by stepFrame.
    void drawScene();
    // Drops scenes, transition, listeners and scheduled work, restarts the clock at 0, drains the
    // autorelease pool and clears the loop and end flags; the caches and the view are left alone.
    void reset();

private:
    Director();
    void swapScene();
    void advanceTransition(double dt);
    struct Transition;

    View* view_ = nullptr;
    Size design_{768, 1280};
    double interval_ = 1.0 / 60.0;
    RefPtr<Scene> running_;
    RefPtr<Scene> next_;
    double nextFade_ = 0;  // fade duration of the request in next_, 0 for at once
    Color3B nextColor_;
    std::unique_ptr<Transition> transition_;
    // Makes `scene` the running one, for drawing and for input.
    void setRunning(RefPtr<Scene> scene);

    Scheduler& scheduler_ = Scheduler::instance();
    InputDispatcher& input_ = InputDispatcher::instance();
    bool loopRunning_ = true;
    bool endRequested_ = false;
    std::function<bool(const std::string&)> opener_;
    std::function<void(Renderer&)> overlay_;
};

}  // namespace eng
