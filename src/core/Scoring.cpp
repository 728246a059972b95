// The combo table and the level targets.
#include "core/Scoring.h"

#include <cfloat>
#include <climits>
#include <cmath>

ComboAward comboFor(int eatenCount) {
    if (eatenCount >= 12) return {"text-incredible", 85, "raw/so-combo-4.mp3"};
    if (eatenCount >= 10) return {"text-excellent", 60, "raw/so-combo-4.mp3"};
    if (eatenCount >= 8) return {"text-good", 40, "raw/so-combo-3.mp3"};
    if (eatenCount == 7) return {"text-cool", 25, "raw/so-combo-2.mp3"};
    if (eatenCount == 6) return {"text-combo", 15, "raw/so-combo-1.mp3"};
    return {};
}

int targetScore(int level, int score) {
    if (level == 1) return 450;
    // Each term is an exact whole number in double precision; the sum is kept in a float, each
    // term rounded to float before it is added, which is what makes the later targets what they are.
    float sum = 0.0f;
    for (int i = 1; i < level; ++i) {
        const double term = std::ldexp(200.0, i / 7) + i;
        if (term > static_cast<double>(FLT_MAX)) {
            sum = INFINITY;
            break;
        }
        sum += static_cast<float>(term);
        if (std::isinf(sum)) break;
    }
    const float quarter = 0.25f * sum;
    // Beyond the range of an int the target can only be "unreachable": hold it at INT_MAX.
    if (!(quarter < 2147483648.0f)) return INT_MAX;
    const long long target = static_cast<long long>(score) + static_cast<long long>(std::trunc(quarter));
    if (target > INT_MAX) return INT_MAX;
    if (target < INT_MIN) return INT_MIN;
    return static_cast<int>(target);
}
