#pragma once

#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

#include <string>

namespace Engine {

// Axis-aligned rectangle: (x, y) is the minimum corner; width and height may be negative.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float width_, float height_)
        : x(x_), y(y_), width(width_), height(height_) {}
    constexpr Rect(const Vector2& position, const Vector2& size)
        : x(position.x), y(position.y), width(size.x), height(size.y) {}

    static constexpr Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax) {
        return {xmin, ymin, xmax - xmin, ymax - ymin};
    }

    constexpr float xMin() const { return x; }
    constexpr float yMin() const { return y; }
    constexpr float xMax() const { return x + width; }
    constexpr float yMax() const { return y + height; }
    constexpr Vector2 position() const { return {x, y}; }
    constexpr Vector2 size() const { return {width, height}; }
    constexpr Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    constexpr Vector2 min() const { return {xMin(), yMin()}; }
    constexpr Vector2 max() const { return {xMax(), yMax()}; }

    // Half-open: min edges inside, max edges outside. A rectangle with a negative size contains
    // nothing unless allowInverse is set.
    bool Contains(const Vector2& point) const { return Contains(point, false); }
    bool Contains(const Vector2& point, bool allowInverse) const;
    // Uses x and y only.
    bool Contains(const Vector3& point) const { return Contains(Vector2{point.x, point.y}, false); }
    // True when the interiors overlap (touching edges do not count).
    bool Overlaps(const Rect& other) const { return Overlaps(other, false); }
    bool Overlaps(const Rect& other, bool allowInverse) const;

    // "(x:0.00, y:0.00, width:1.00, height:1.00)"
    std::string ToString() const;

    // Exact field equality.
    friend constexpr bool operator==(const Rect& a, const Rect& b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    }
    friend constexpr bool operator!=(const Rect& a, const Rect& b) { return !(a == b); }
};

} // namespace Engine
