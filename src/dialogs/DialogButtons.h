// The game's two kinds of picture buttons: a frame that darkens while pressed, and an on/off
// switch whose picture shrinks while pressed.
#pragma once

#include <functional>
#include <string>

namespace eng {
class MenuButton;
class MenuToggle;
class Sprite;
}  // namespace eng

// A button of one frame: the frame as it is, tinted (193, 193, 193) while pressed, as it is again
// while disabled. A press runs `action`. Named after the frame. Null when it cannot be made; a
// missing frame gives a button without a picture.
eng::MenuButton* tintedButton(const char* frameName, std::function<void()> action);
// The same of two pictures given (the normal one and its copy to tint), named `name`; null when
// either is null or the button cannot be made.
eng::MenuButton* tintedButton(eng::Sprite* normal, eng::Sprite* pressed, const std::string& name,
                              std::function<void()> action);

// A two-state switch: state 0 shows the "on" frame, state 1 the "off" frame, each shrunk to 0.9
// while pressed. A tap moves it to its other state, then runs `action`. Named after the "on"
// frame. Null when it cannot be made.
eng::MenuToggle* switchToggle(const char* onFrame, const char* offFrame, std::function<void()> action);
