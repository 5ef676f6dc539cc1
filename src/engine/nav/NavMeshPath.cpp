/*
 * Copies as many path corners as fit into a caller's buffer, and resets a path to no corners and
 * invalid status.
 */
#include "engine/nav/NavMeshPath.h"

#include <algorithm>

namespace Engine {

int NavMeshPath::GetCornersNonAlloc(Vector3* results, int length) const {
    if (!results || length <= 0) return 0;
    const int count = std::min(length, static_cast<int>(_corners.size()));
    std::copy_n(_corners.begin(), count, results);
    return count;
}

void NavMeshPath::ClearCorners() {
    _corners.clear();
    _status = NavMeshPathStatus::PathInvalid;
}

} // namespace Engine
