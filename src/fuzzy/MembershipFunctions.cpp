#include "fuzzy/MembershipFunctions.h"

#include <algorithm>

namespace Game {

namespace {

template <std::size_t N> void SortByX(std::array<Coords, N>& points) {
    std::stable_sort(points.begin(), points.end(),
                     [](const Coords& a, const Coords& b) { return a.X < b.X; });
}

} // namespace

ShoulderMembershipFunction::ShoulderMembershipFunction(float minX, Coords p0, Coords p1, float maxX)
    : _minX(minX), _maxX(maxX) {
    SetPoints(p0, p1);
}

void ShoulderMembershipFunction::SetPoints(Coords p0, Coords p1) {
    points = {p0, p1};
    SortByX(points);
}

// The tests below pick one of the candidates computed up front, so that the compiler can select instead of
// branching on inputs that change unpredictably. The last assignment is the first test of the order: the
// result is the same as testing in order, and a division by a zero width only makes a candidate not chosen.
float ShoulderMembershipFunction::fX(float x) const {
    const Coords& p0 = points[0];
    const Coords& p1 = points[1];
    const float between = Coords::Lerp(p0, p1, x);
    const float right = x >= p1.X ? p1.Y : between;
    return x <= p0.X ? p0.Y : right;
}

float ShoulderMembershipFunction::RepresentativeValue() const {
    if (points[0].Y > points[1].Y) return (points[0].X + _minX) * 0.5f;
    return (_maxX + points[1].X) * 0.5f;
}

TriangularMemebershipFunction::TriangularMemebershipFunction(Coords p0, Coords p1, Coords p2) {
    SetPoints(p0, p1, p2);
}

void TriangularMemebershipFunction::SetPoints(Coords p0, Coords p1, Coords p2) {
    points = {p0, p1, p2};
    SortByX(points);
}

float TriangularMemebershipFunction::fX(float x) const {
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

} // namespace Game
