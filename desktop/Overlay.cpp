// Toasts and the busy indicator of the desktop host.
#include "Overlay.h"

#include <algorithm>
#include <cmath>

#include "engine/director/Director.h"
#include "engine/drawing/Renderer.h"
#include "engine/nodes/BitmapLabel.h"

namespace desktop {

namespace {
constexpr double kFade = 0.3;
constexpr float kToastY = 150;
}  // namespace

Overlay& Overlay::instance() {
    static Overlay overlay;
    return overlay;
}

void Overlay::showToast(const std::string& text, bool longer) {
    // Like a phone's toast: a short one for about two seconds, a long one for about three and a half.
    // The host sends one short line already; whatever arrives, no more than that reaches the label.
    toasts_.push_back({toastLine(text), longer ? 3.5 : 2.0});
    if (toasts_.size() > 4) toasts_.pop_front();
}

void Overlay::update(double dt) {
    clock_ += dt;
    if (toasts_.empty()) return;
    shownFor_ += dt;
    if (shownFor_ >= toasts_.front().duration) {
        toasts_.pop_front();
        shownFor_ = 0;
        label_ = {};
    }
}

void Overlay::draw(eng::Renderer& renderer) {
    const eng::Size design = eng::Director::instance().designSize();
    if (busy_) {
        // A ring of twelve dots, the brightest one turning once a second.
        eng::Transform dim;
        renderer.fillRect(dim, design, {0, 0, 0, 90});
        for (int i = 0; i < 12; ++i) {
            const double angle = i * M_PI / 6;
            const double phase = std::fmod(clock_ * 12.0 - i + 12.0, 12.0) / 12.0;
            const auto alpha = static_cast<std::uint8_t>(60 + 195 * (1.0 - phase));
            eng::Transform t;
            t.tx = static_cast<float>(design.width / 2 + 60 * std::sin(angle) - 8);
            t.ty = static_cast<float>(design.height / 2 + 60 * std::cos(angle) - 8);
            renderer.fillRect(t, {16, 16}, {255, 255, 255, alpha});
        }
    }
    if (toasts_.empty()) return;
    const Toast& toast = toasts_.front();
    if (!label_) {
        eng::BitmapLabel* label = eng::BitmapLabel::create(toast.text, "fonts/font.fnt", eng::TextAlign::Center);
        if (!label) return;
        label_ = label;
    }
    const double left = toast.duration - shownFor_;
    const double fade = std::clamp(std::min(shownFor_, left) / kFade, 0.0, 1.0);
    const auto alpha = static_cast<std::uint8_t>(255 * fade);

    const float scale = 0.5f;
    const eng::Size text = label_->contentSize();
    const float w = std::min(design.width - 40, text.width * scale + 60);
    const float h = text.height * scale + 30;
    eng::Transform box;
    box.tx = (design.width - w) / 2;
    box.ty = kToastY - h / 2;
    renderer.fillRect(box, {w, h}, {20, 20, 30, static_cast<std::uint8_t>(alpha * 0.85)});

    label_->setScale(std::min(scale, (w - 40) / std::max(1.0f, text.width)));
    label_->setPosition(design.width / 2, kToastY);
    eng::DrawState state;
    state.opacity = alpha;
    label_->visit(renderer, state);
}

void Overlay::clear() {
    toasts_.clear();
    label_ = {};
    busy_ = false;
}

}  // namespace desktop
