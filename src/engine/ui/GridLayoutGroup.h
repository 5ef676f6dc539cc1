#pragma once

#include "engine/math/Vector2.h"
#include "engine/scene/Behaviour.h"

namespace Engine {

// Lays the active children of its rectangle out in a grid of equal cells, once a frame after LateUpdate's
// own work (and at once through CalculateLayout): each child's anchors go to the top-left corner, its size
// to cellSize and its position to its cell, its pivot kept. Cells fill along startAxis from startCorner;
// the number of columns (rows, along a vertical axis) is constraintCount with a fixed constraint, else as
// many as the rectangle holds (at least one).
class GridLayoutGroup : public Behaviour {
public:
    enum class Corner { UpperLeft, UpperRight, LowerLeft, LowerRight };
    enum class Axis { Horizontal, Vertical };
    enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

    Vector2 cellSize{100, 100};
    Vector2 spacing{0, 0};
    Corner startCorner = Corner::UpperLeft;
    Axis startAxis = Axis::Horizontal;
    Constraint constraint = Constraint::Flexible;
    int constraintCount() const { return _constraintCount; }
    // Throws std::invalid_argument unless at least 1.
    void SetConstraintCount(int count);

    void CalculateLayout();
    void LateUpdate() override { CalculateLayout(); }

private:
    int _constraintCount = 2;
};

} // namespace Engine
