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

float ShoulderMembershipFunction::fX(float x) const {
    if (x <= points[0].X) return points[0].Y;
    if (x >= points[1].X) return points[1].Y;
    return Coords::Lerp(points[0], points[1], x);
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
    if (x <= points[0].X) return points[0].Y;
    if (x >= points[2].X) return points[2].Y;
    if (x == points[1].X) return points[1].Y;
    if (x < points[1].X) return Coords::Lerp(points[0], points[1], x);
    return Coords::Lerp(points[1], points[2], x);
}

} // namespace Game
