#pragma once

#include "fuzzy/FuzzyInterfaces.h"
#include "fuzzy/MathFz.h"

#include <array>

namespace Game {

// A ramp between two points, flat beyond them. MinX and MaxX bound the term's range; they only matter to
// the representative value.
class ShoulderMembershipFunction : public IMemebershipFunction {
public:
    ShoulderMembershipFunction(float minX, Coords p0, Coords p1, float maxX);

    // Stores the points sorted by X; equal X keep the given order.
    void SetPoints(Coords p0, Coords p1);
    const Coords& P0() const { return points[0]; }
    const Coords& P1() const { return points[1]; }
    float MinX() const { return _minX; }
    void SetMinX(float value) { _minX = value; }
    float MaxX() const { return _maxX; }
    void SetMaxX(float value) { _maxX = value; }

    // P0.Y up to P0.X, P1.Y from P1.X, the line between. Inline: fuzzification calls it directly.
    float fX(float x) const override {
        // The tests pick one of the candidates computed up front, so that the compiler can select instead
        // of branching on inputs that change unpredictably. The last assignment is the first test of the
        // order: the result is the same as testing in order, and a division by a zero width only makes a
        // candidate not chosen.
        const Coords& p0 = points[0];
        const Coords& p1 = points[1];
        const float between = Coords::Lerp(p0, p1, x);
        const float right = x >= p1.X ? p1.Y : between;
        return x <= p0.X ? p0.Y : right;
    }
    // The middle of the flat part: (P0.X + MinX) / 2 for a left shoulder (P0 higher), else (MaxX + P1.X) / 2.
    float RepresentativeValue() const override {
        if (points[0].Y > points[1].Y) return (points[0].X + _minX) * 0.5f;
        return (_maxX + points[1].X) * 0.5f;
    }

    std::array<Coords, 2> points;

private:
    float _minX;
    float _maxX;
};

class TriangularMemebershipFunction : public IMemebershipFunction {
public:
    TriangularMemebershipFunction(Coords p0, Coords p1, Coords p2);

    // Stores the points sorted by X; equal X keep the given order.
    void SetPoints(Coords p0, Coords p1, Coords p2);
    const Coords& P0() const { return points[0]; }
    const Coords& P1() const { return points[1]; }
    const Coords& P2() const { return points[2]; }

    // P0.Y up to P0.X, P2.Y from P2.X, P1.Y at P1.X, the lines between. The order of the tests keeps
    // points with equal X away from a division by zero. Selects like the shoulder's.
    float fX(float x) const override {
        const Coords& p0 = points[0];
        const Coords& p1 = points[1];
        const Coords& p2 = points[2];
        const float rising = Coords::Lerp(p0, p1, x);
        const float falling = Coords::Lerp(p1, p2, x);
        const float slope = x < p1.X ? rising : falling;
        const float peak = x == p1.X ? p1.Y : slope;
        const float right = x >= p2.X ? p2.Y : peak;
        return x <= p0.X ? p0.Y : right;
    }
    // P1.X, the peak.
    float RepresentativeValue() const override { return points[1].X; }

    std::array<Coords, 3> points;
};

} // namespace Game
