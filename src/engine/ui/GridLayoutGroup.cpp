/*
 * Places the active children of a rectangle transform in a grid of equal cells. CalculateLayout
 * counts the children that take part, works out how many cells go along the start axis before
 * wrapping, then turns each child's running index into a column and row and from those into an
 * anchored position. Setting a property moves nothing by itself; the new values count at the next
 * CalculateLayout.
 */
#include "engine/ui/GridLayoutGroup.h"

#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <stdexcept>

namespace Engine {

void GridLayoutGroup::SetConstraintCount(int count) {
    // CalculateLayout divides by this number, so zero must never be stored.
    if (count < 1)
        throw std::invalid_argument(fmt::format("GridLayoutGroup.constraintCount: {} is less than 1", count));
    _constraintCount = count;
}

void GridLayoutGroup::CalculateLayout() {
    auto* parent = dynamic_cast<RectTransform*>(gameObject()->transform());
    if (!parent) return;
    int count = 0;
    for (int i = 0; i < parent->childCount(); ++i) {
        Transform* c = parent->GetChild(i);
        // This test must match the one in the placing loop below, or the count would disagree with
        // the cells handed out.
        if (c->gameObject()->activeSelf() && dynamic_cast<RectTransform*>(c)) ++count;
    }
    if (count == 0) return;
    const Rect area = parent->rect();
    const bool horizontal = startAxis == Axis::Horizontal;
    // How many cells fit along the axis the cells fill first.
    auto fits = [](float length, float cell, float gap) {
        // A row of n cells has n - 1 gaps, so adding one gap to the length lets it divide evenly:
        // 320 wide with cells of 100 and gaps of 10 gives 330 / 110 = 3. The small addition keeps
        // rounding from turning an exact fit into 2, and at least one cell is always allowed.
        return std::max(1, static_cast<int>(std::floor((length + gap + 1e-3f) / (cell + gap))));
    };
    // When the fixed count runs across the start axis, the number along it is the child count
    // divided by it, rounded up: 7 children in 3 columns, filled vertically, give (7 + 2) / 3 = 3
    // per column.
    int along = 0;
    if (constraint == Constraint::FixedColumnCount)
        along = horizontal ? _constraintCount : (count + _constraintCount - 1) / _constraintCount;
    else if (constraint == Constraint::FixedRowCount)
        along = horizontal ? (count + _constraintCount - 1) / _constraintCount : _constraintCount;
    else
        along =
            horizontal ? fits(area.width, cellSize.x, spacing.x) : fits(area.height, cellSize.y, spacing.y);
    along = std::max(1, along);
    const bool right = startCorner == Corner::UpperRight || startCorner == Corner::LowerRight;
    const bool lower = startCorner == Corner::LowerLeft || startCorner == Corner::LowerRight;
    // Counts placed children only, so inactive ones leave no empty cell.
    int index = 0;
    for (int i = 0; i < parent->childCount(); ++i) {
        auto* child = dynamic_cast<RectTransform*>(parent->GetChild(i));
        if (!child || !child->gameObject()->activeSelf()) continue;
        // With 3 along, index 5 lands in column 2, row 1 when filling horizontally, and in column
        // 1, row 2 when filling vertically.
        const int col = horizontal ? index % along : index / along;
        const int row = horizontal ? index / along : index % along;
        ++index;
        // Distances of the cell's top-left corner from the area's top-left corner.
        float x = col * (cellSize.x + spacing.x);
        float y = row * (cellSize.y + spacing.y);
        // Mirrors the cell inside the area: at width 320 with cells of 100, x = 0 becomes 220.
        if (right) x = area.width - x - cellSize.x;
        if (lower) y = area.height - y - cellSize.y;
        // Both anchors sit on the parent's top-left corner, so the size delta is the whole cell
        // size and the position is measured from that corner.
        child->SetAnchorMin({0, 1});
        child->SetAnchorMax({0, 1});
        child->SetSizeDelta(cellSize);
        const Vector2 pivot = child->pivot();
        // Moves from the cell's corner to the child's pivot, with y negated because it points up.
        // A 100 by 50 cell at (110, 60) with a centred pivot gets (160, -85).
        child->SetAnchoredPosition({x + pivot.x * cellSize.x, -(y + (1 - pivot.y) * cellSize.y)});
    }
}

namespace {

namespace R = Reflect;
using G = GridLayoutGroup;

ENGINE_DECLARE(GridLayoutGroup) {
    R::Enum<G::Corner>("Engine.GridLayoutCorner")
        .Value("UpperLeft", G::Corner::UpperLeft)
        .Value("UpperRight", G::Corner::UpperRight)
        .Value("LowerLeft", G::Corner::LowerLeft)
        .Value("LowerRight", G::Corner::LowerRight);
    R::Enum<G::Axis>("Engine.GridLayoutAxis")
        .Value("Horizontal", G::Axis::Horizontal)
        .Value("Vertical", G::Axis::Vertical);
    R::Enum<G::Constraint>("Engine.GridLayoutConstraint")
        .Value("Flexible", G::Constraint::Flexible)
        .Value("FixedColumnCount", G::Constraint::FixedColumnCount)
        .Value("FixedRowCount", G::Constraint::FixedRowCount);
    // constraintCount goes through its setter, so a value below 1 throws here as well.
    DeclareComponent<G>("Engine.GridLayoutGroup")
        .Base<Behaviour>()
        .Property<&Behaviour::enabled, &Behaviour::SetEnabled>("enabled")
        .Authored()
        .Field<&G::cellSize>("cellSize")
        .Authored()
        .Field<&G::spacing>("spacing")
        .Authored()
        .Field<&G::startCorner>("startCorner")
        .Authored()
        .Field<&G::startAxis>("startAxis")
        .Authored()
        .Field<&G::constraint>("constraint")
        .Authored()
        .Property<&G::constraintCount, &G::SetConstraintCount>("constraintCount")
        .Authored()
        .Method<&G::CalculateLayout>("CalculateLayout");
}

} // namespace

} // namespace Engine
