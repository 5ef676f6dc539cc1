#pragma once

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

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
    // The same as Clamp(0, 1, val), a NaN passing through. Degrees change unpredictably from one evaluation
    // to the next and every expression clamps, so on x86 this avoids branches: maxss and minss return their
    // second operand when one is NaN, which keeps val.
    static float Clamp01(float val) {
#if defined(__SSE__)
        const __m128 low = _mm_max_ss(_mm_setzero_ps(), _mm_set_ss(val));
        return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(1.0f), low));
#else
        return Clamp(0.0f, 1.0f, val);
#endif
    }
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
