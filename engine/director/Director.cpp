// The director: scenes and their replacement, the frame loop, letterboxing and opening links.
#include "engine/director/Director.h"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <string>

#include "engine/actions/Action.h"
#include "engine/base/Links.h"
#include "engine/base/MainQueue.h"
#include "engine/drawing/Renderer.h"
#include "engine/drawing/View.h"
#include "engine/nodes/Scene.h"

namespace eng {

// A fade through a colour: the old scene is covered over the first half, the new one uncovered
// over the second.
struct Director::Transition {
    RefPtr<Scene> to;
    double duration = 0;
    Color3B color;
    double elapsed = 0;
    bool swapped = false;

    // Alpha of the colour drawn over the scene now.
    std::uint8_t overlayAlpha() const {
        const double half = duration / 2;
        double cover = 1;
        if (half > 0) cover = swapped ? 1.0 - (elapsed - half) / half : elapsed / half;
        return static_cast<std::uint8_t>(std::lround(std::clamp(cover, 0.0, 1.0) * 255.0));
    }
};

namespace {

#ifdef __EMSCRIPTEN__
// A page has no system opener: its launcher sets the page's own (a new tab).
bool openWithSystem(const std::string&) { return false; }
#else
// Hands an http or https link to the desktop's opener without a shell and without waiting for it.
bool openWithSystem(const std::string& url) {
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // The middle process exits at once so the opener is adopted by init and never lingers.
        const pid_t opener = fork();
        if (opener == 0) {
            // The browser must not inherit the game's sockets and files (the HTTP connection, the
            // JVM's files, the music being played).
            closefrom(3);
            execvp(argv[0], argv);
            _exit(127);
        }
        _exit(opener < 0 ? 1 : 0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

}  // namespace

Director& Director::instance() {
    // Never destroyed: nodes released during static destruction still reach the director.
    static Director* director = new Director();
    return *director;
}

Director::Director() = default;

void Director::setView(View* view) { view_ = view; }

Renderer* Director::renderer() const {
    return view_ && view_->sdlRenderer() ? &view_->renderer() : nullptr;
}

void Director::setDesignResolution(float width, float height) {
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) return;
    design_ = {width, height};
    Scene::setDesignSize(design_);
}

void Director::setRunning(RefPtr<Scene> scene) {
    running_ = std::move(scene);
    input_.setRoot(running_.get());
}

Rect Director::viewportInPixels() const {
    const Size viewSize = view_ ? view_->pixelSize() : design_;
    const float scale = pixelsPerUnit();
    const float w = design_.width * scale, h = design_.height * scale;
    return {(viewSize.width - w) / 2, (viewSize.height - h) / 2, w, h};
}

float Director::pixelsPerUnit() const {
    const Size viewSize = view_ ? view_->pixelSize() : design_;
    if (design_.width <= 0 || design_.height <= 0) return 0;
    const float s = std::min(viewSize.width / design_.width, viewSize.height / design_.height);
    return s > 0 && std::isfinite(s) ? s : 0;
}

Vec2 Director::pixelToDesign(Vec2 pixel) const {
    const float scale = pixelsPerUnit();
    if (scale <= 0) return {};
    const Rect vp = viewportInPixels();
    return {(pixel.x - vp.minX()) / scale, design_.height - (pixel.y - vp.minY()) / scale};
}

void Director::runScene(Scene* scene) {
    if (!scene) return;
    if (running_ || transition_) {
        replaceScene(scene);
        return;
    }
    setRunning(RefPtr<Scene>(scene));
    scene->onEnter();
}

void Director::replaceScene(Scene* scene) {
    if (!scene) return;
    if (transition_ && !transition_->swapped) {
        // The newest request wins: it is what appears at the midpoint.
        transition_->to = RefPtr<Scene>(scene);
        return;
    }
    next_ = RefPtr<Scene>(scene);
    nextFade_ = 0;
    input_.setBlocked(transition_ != nullptr);
}

void Director::replaceScene(Scene* scene, float duration, Color3B through) {
    if (!scene) return;
    if (!(duration > 0) || !std::isfinite(duration)) {
        replaceScene(scene);
        return;
    }
    if (transition_ && !transition_->swapped) {
        transition_->to = RefPtr<Scene>(scene);
        return;
    }
    next_ = RefPtr<Scene>(scene);
    nextFade_ = duration;
    nextColor_ = through;
    // From the request on, no touch reaches either scene.
    input_.setBlocked(true);
}

bool Director::isInTransition() const { return transition_ != nullptr || (next_ && nextFade_ > 0); }

void Director::swapScene() {
    if (transition_ || !next_) return;
    RefPtr<Scene> incoming = next_;
    next_ = RefPtr<Scene>();
    const double fade = nextFade_;
    nextFade_ = 0;
    if (incoming == running_) {  // asked for the scene already shown: nothing to do
        input_.setBlocked(false);
        return;
    }
    if (fade > 0 && running_) {
        transition_ = std::make_unique<Transition>();
        transition_->to = incoming;
        transition_->duration = fade;
        transition_->color = nextColor_;
        input_.setBlocked(true);
        return;
    }
    RefPtr<Scene> old = running_;
    if (old) {
        if (old->isRunning()) old->onExit();
        old->cleanup();
    }
    setRunning(incoming);
    input_.setBlocked(false);
    if (!incoming->isRunning()) incoming->onEnter();
}

void Director::advanceTransition(double dt) {
    if (!transition_) return;
    Transition& t = *transition_;
    t.elapsed += dt;
    if (!t.swapped && t.elapsed >= t.duration / 2 - Action::kTimeEpsilon) {
        t.swapped = true;
        RefPtr<Scene> old = running_;
        setRunning(t.to);
        if (old) {
            if (old->isRunning()) old->onExit();
            old->cleanup();
        }
        if (running_ && !running_->isRunning()) running_->onEnter();
    }
    if (t.swapped && t.elapsed >= t.duration - Action::kTimeEpsilon) {
        transition_.reset();
        // A request that came in the second half keeps input blocked until it has been served.
        input_.setBlocked(next_ != nullptr && nextFade_ > 0);
    }
}

void Director::stepFrame(double dt) {
    if (!(dt >= 0) || !std::isfinite(dt)) dt = 0;  // a broken clock must not run time backwards
    swapScene();
    MainQueue::instance().drain();
    scheduler_.tick(dt);
    advanceTransition(dt);
    if (renderer()) drawScene();
    AutoreleasePool::instance().drain();
}

int Director::advance(double seconds) {
    if (!loopRunning_ || !(seconds > 0) || !(interval_ > 0)) return 0;
    const long frames = std::lround(seconds / interval_);
    for (long i = 0; i < frames; ++i) stepFrame(interval_);
    return static_cast<int>(frames);
}

void Director::drawScene() {
    Renderer* r = renderer();
    if (!r) return;
    const Rect vp = viewportInPixels();
    const float scale = pixelsPerUnit();
    // Design units have y up from the bottom; pixels have y down from the top.
    Transform toPixels;
    toPixels.a = scale;
    toPixels.d = -scale;
    toPixels.tx = vp.minX();
    toPixels.ty = vp.minY() + design_.height * scale;
    r->begin(toPixels, vp);
    if (running_) running_->visit(*r, DrawState{});
    if (transition_) {
        const Color3B c = transition_->color;
        r->fillRect(Transform::identity(), design_, Color4B(c.r, c.g, c.b, transition_->overlayAlpha()));
    }
    if (overlay_) overlay_(*r);
    r->end();
    view_->present();
}

void Director::reset() {
    RefPtr<Scene> old = running_;
    setRunning(RefPtr<Scene>());
    next_ = RefPtr<Scene>();
    nextFade_ = 0;
    transition_.reset();
    if (old) {
        if (old->isRunning()) old->onExit();
        old->cleanup();
    }
    input_.clear();
    scheduler_.clear();
    old = RefPtr<Scene>();
    AutoreleasePool::instance().drain();
    loopRunning_ = true;
    endRequested_ = false;
}

bool Director::openURL(const std::string& url) {
    if (!isWebLink(url)) return false;
    return opener_ ? opener_(url) : openWithSystem(url);
}

}  // namespace eng
