// Actions that change how a node looks: fades, blinking and frame animation.
#include <algorithm>
#include <cmath>

#include "engine/actions/Actions.h"
#include "engine/nodes/Sprite.h"
#include "engine/resources/Animation.h"

namespace eng {

// --- FadeTo, FadeIn, FadeOut ---

FadeTo* FadeTo::create(double duration, std::uint8_t opacity) {
    return createAutoreleased<FadeTo>(duration, opacity);
}

bool FadeTo::init(double duration, std::uint8_t opacity) {
    to_ = opacity;
    return initDuration(duration);
}

void FadeTo::start(Node* target) {
    TimedAction::start(target);
    // The starting opacity is read here rather than in init(), so a fade that runs later in a
    // sequence begins from whatever the earlier actions left.
    if (target) from_ = target->opacity();
}

void FadeTo::update(float t) {
    if (!target_) return;
    if (t == 1.0f) {
        target_->setOpacity(to_);
        return;
    }
    // Interpolated in float and rounded to the nearest step: from 255 to 0 at t = 0.25 gives
    // 191.25, so 191.
    const float v = static_cast<float>(from_) + (static_cast<float>(to_) - static_cast<float>(from_)) * t;
    target_->setOpacity(static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)));
}

Action* FadeTo::clone() const { return create(duration_, to_); }

FadeIn* FadeIn::create(double duration) { return createAutoreleased<FadeIn>(duration, std::uint8_t{255}); }

// Overridden so that the copy is again a FadeIn: FadeTo's clone() would give a plain FadeTo, whose
// reverse() is null.
Action* FadeIn::clone() const { return create(duration_); }

TimedAction* FadeIn::reverse() const { return FadeOut::create(duration_); }

FadeOut* FadeOut::create(double duration) { return createAutoreleased<FadeOut>(duration, std::uint8_t{0}); }

Action* FadeOut::clone() const { return create(duration_); }

TimedAction* FadeOut::reverse() const { return FadeIn::create(duration_); }

// --- Blink ---

Blink* Blink::create(double duration, int times) { return createAutoreleased<Blink>(duration, times); }

bool Blink::init(double duration, int times) {
    // update() divides by times_, so zero must not get through.
    if (times < 1) return false;
    times_ = times;
    return initDuration(duration);
}

void Blink::start(Node* target) {
    TimedAction::start(target);
    if (target) wasVisible_ = target->isVisible();
}

void Blink::update(float t) {
    if (!target_) return;
    if (t >= 1.0f) {
        target_->setVisible(wasVisible_);
        return;
    }
    // Each blink is hidden for the first half of its share of the time, shown for the second.
    const float slice = 1.0f / static_cast<float>(times_);
    // With two blinks a slice is 0.5: hidden up to t = 0.25, shown until 0.5, then hidden again up
    // to 0.75.
    target_->setVisible(std::fmod(t, slice) > slice / 2.0f);
}

void Blink::stop() {
    // Stopped part-way, the node must not be left hidden by a blink.
    if (target_ && !isStopped() && !isDone()) target_->setVisible(wasVisible_);
    // Comes last because the check above reads the stopped flag; a second stop() therefore leaves
    // the visibility alone.
    TimedAction::stop();
}

Action* Blink::clone() const { return create(duration_, times_); }

// --- FrameAnimation ---

FrameAnimation* FrameAnimation::create(Animation* animation) {
    return createAutoreleased<FrameAnimation>(animation);
}

bool FrameAnimation::init(Animation* animation) {
    // update() clamps to n - 1, which would wrap around for an empty list.
    if (!animation || animation->frames().empty()) return false;
    animation_ = RefPtr<Animation>(animation);
    return initDuration(animation->duration());
}

void FrameAnimation::start(Node* target) { TimedAction::start(target); }

void FrameAnimation::update(float t) {
    // On a null target or one that is not a Sprite the cast gives null: nothing is shown, but the
    // action still runs its time.
    auto* sprite = dynamic_cast<Sprite*>(target_);
    if (!sprite || !animation_) return;
    const auto& frames = animation_->frames();
    const std::size_t n = frames.size();
    const double at = std::floor(static_cast<double>(t) * static_cast<double>(n));
    // With four frames t = 0.5 picks index 2; t = 1 gives 4, which is clamped to the last frame,
    // 3.
    const std::size_t index = at <= 0 ? 0 : std::min(n - 1, static_cast<std::size_t>(at));
    sprite->setFrame(frames[index]);
}

// The copy shares the same Animation object.
Action* FrameAnimation::clone() const { return create(animation_.get()); }

}  // namespace eng
