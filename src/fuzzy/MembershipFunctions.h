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

    // P0.Y up to P0.X, P1.Y from P1.X, the line between.
    float fX(float x) const override;
    // The middle of the flat part: (P0.X + MinX) / 2 for a left shoulder (P0 higher), else (MaxX + P1.X) / 2.
    float RepresentativeValue() const override;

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
    // points with equal X away from a division by zero.
    float fX(float x) const override;
    // P1.X, the peak.
    float RepresentativeValue() const override { return points[1].X; }

    std::array<Coords, 3> points;
};

} // namespace Game
