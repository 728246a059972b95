// Transform helpers.
#include "engine/base/Types.h"

#include <algorithm>

namespace eng {

Transform Transform::inverse() const {
    const float det = a * d - b * c;
    if (det == 0.0f) return identity();
    const float inv = 1.0f / det;
    Transform r;
    r.a = d * inv;
    r.b = -b * inv;
    r.c = -c * inv;
    r.d = a * inv;
    // The translation is undone through the inverted linear part: with scale 2 and tx = 10, det is
    // 4 and this gives -20 / 4 = -5.
    r.tx = (c * ty - d * tx) * inv;
    r.ty = (b * tx - a * ty) * inv;
    return r;
}

Rect transformRect(const Rect& r, const Transform& t) {
    // All four corners are needed because rotation or mirroring can make any of them the extreme:
    // x from 0 to 2 under a = -1 becomes -2 to 0.
    const Vec2 p[4] = {t.apply({r.minX(), r.minY()}), t.apply({r.maxX(), r.minY()}),
                       t.apply({r.minX(), r.maxY()}), t.apply({r.maxX(), r.maxY()})};
    float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (const Vec2& q : p) {
        minX = std::min(minX, q.x);
        maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y);
        maxY = std::max(maxY, q.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

}  // namespace eng
