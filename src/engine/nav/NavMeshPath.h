#pragma once

#include "engine/math/Vector3.h"

#include <vector>

namespace Engine {

enum class NavMeshPathStatus { PathComplete = 0, PathPartial = 1, PathInvalid = 2 };

// The corners of a path over the navigation mesh, start and end included.
class NavMeshPath {
public:
    const std::vector<Vector3>& corners() const { return _corners; }
    NavMeshPathStatus status() const { return _status; }
    // Copies up to `length` corners into `results` and returns how many it copied.
    int GetCornersNonAlloc(Vector3* results, int length) const;
    void ClearCorners();

private:
    friend class NavMeshData;
    std::vector<Vector3> _corners;
    NavMeshPathStatus _status = NavMeshPathStatus::PathInvalid;
};

} // namespace Engine
