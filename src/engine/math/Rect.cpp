/*
 * Implements the point and overlap tests of a rectangle and its text form. With allowInverse, both
 * tests first pass through OrderedCopy, so their edge comparisons see min <= max.
 */
#include "engine/math/Rect.h"

#include "engine/math/Mathf.h"

#include <cstdio>
#include <string>

namespace Engine {

namespace {
// Rect with a non-negative size covering the same area.
Rect OrderedCopy(const Rect& r) {
    // Edges are sorted per axis: x 5 with width -3 has edges 5 and 2, and becomes x 2 with width
    // 3.
    return Rect::MinMaxRect(Mathf::Min(r.xMin(), r.xMax()), Mathf::Min(r.yMin(), r.yMax()),
                            Mathf::Max(r.xMin(), r.xMax()), Mathf::Max(r.yMin(), r.yMax()));
}
} // namespace

bool Rect::Contains(const Vector2& point, bool allowInverse) const {
    const Rect r = allowInverse ? OrderedCopy(*this) : *this;
    return point.x >= r.xMin() && point.x < r.xMax() && point.y >= r.yMin() && point.y < r.yMax();
}

bool Rect::Overlaps(const Rect& other, bool allowInverse) const {
    const Rect a = allowInverse ? OrderedCopy(*this) : *this;
    const Rect b = allowInverse ? OrderedCopy(other) : other;
    // Strict comparisons on both axes keep rectangles that merely share an edge from counting.
    return b.xMax() > a.xMin() && b.xMin() < a.xMax() && b.yMax() > a.yMin() && b.yMin() < a.yMax();
}

std::string Rect::ToString() const {
    char buf[128];
    std::snprintf(buf, sizeof buf, "(x:%.2f, y:%.2f, width:%.2f, height:%.2f)", static_cast<double>(x),
                  static_cast<double>(y), static_cast<double>(width), static_cast<double>(height));
    return buf;
}

} // namespace Engine
