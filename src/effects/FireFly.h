// A glowing dot that pulses and drifts up the screen along a long random path, over and over.
#pragma once

#include <functional>
#include <vector>

#include "engine/base/Types.h"
#include "engine/nodes/Sprite.h"

// A firefly moves by itself from creation until its scene is destroyed: a pulse (fade out and
// back in, 4 s each, forever) and a chain of flights, each a spline from below the bottom edge to
// above the top edge, followed by the next flight.
class FireFly : public eng::Sprite {
public:
    // Which of the three winding paths a flight takes.
    enum class Path { A, B, C };

    // One flight's random choices, drawn in the game's fixed order: scale, path, start point,
    // control points (x before y, fixed coordinates not drawn), duration.
    struct Flight {
        float scale = 0;
        Path path = Path::C;
        eng::Vec2 start;
        std::vector<eng::Vec2> points;
        float duration = 0;
    };

    // A firefly of the frame "dot-light", pulsing and on its first flight, autoreleased; null only
    // when memory runs out.
    static FireFly* create();

    // Draws the numbers of one flight from `draw` (the C library's rand() in the game).
    static Flight planFlight(const std::function<int()>& draw);
    // The path of a path-choice number v in 0..99: A for 1..32, B for 33..65, C for 0 and 66..99.
    static Path pathFor(int v);

    // Chooses a new scale, start point and path with rand() and starts the flight; its end calls
    // fly() again.
    void fly();

    ~FireFly() override;

protected:
    friend struct eng::Creation;
    FireFly() = default;
    using eng::Sprite::init;
    bool init(eng::SpriteFrame* frame);
};
