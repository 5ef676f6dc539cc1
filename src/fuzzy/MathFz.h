#pragma once

#include <algorithm>

namespace Game {

// Single-precision helpers of the fuzzy toolkit. The operation order is part of the contract: results must
// match bit for bit whatever the compiler does, so nothing here is fused or reordered.
class MathFz {
public:
    MathFz() = delete;

    // (y2 - y1) * (x - x1) / (x2 - x1) + y1: the product, then the division, then the addition.
    static float Lerp(float y1, float y2, float x1, float x2, float x) {
        const float product = (y2 - y1) * (x - x1);
        const float quotient = product / (x2 - x1);
        return quotient + y1;
    }
    static float Clamp(float min, float max, float val) {
        if (val < min) return min;
        if (val > max) return max;
        return val;
    }
    // The same as Clamp(0, 1, val) (a NaN passes through), without branches: degrees of a controller
    // change unpredictably, and every expression clamps.
    static float Clamp01(float val) { return std::min(std::max(val, 0.0f), 1.0f); }
};

struct Coords {
    float X = 0.0f;
    float Y = 0.0f;

    Coords() = default;
    Coords(float x, float y) : X(x), Y(y) {}

    // The Y of the line through c1 and c2 at x.
    static float Lerp(const Coords& c1, const Coords& c2, float x) {
        return MathFz::Lerp(c1.Y, c2.Y, c1.X, c2.X, x);
    }
};

} // namespace Game
