/*
 * Puts the corner points of both shapes in ascending X order, whatever order the caller gives,
 * because fX takes the first point as the left end and the last as the right.
 */
#include "fuzzy/MembershipFunctions.h"

#include <algorithm>

namespace Game {

namespace {

// Stability matters for vertical edges: with equal X, the argument order decides which Y counts as
// the left one.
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

TriangularMemebershipFunction::TriangularMemebershipFunction(Coords p0, Coords p1, Coords p2) {
    SetPoints(p0, p1, p2);
}

void TriangularMemebershipFunction::SetPoints(Coords p0, Coords p1, Coords p2) {
    points = {p0, p1, p2};
    SortByX(points);
}

} // namespace Game
