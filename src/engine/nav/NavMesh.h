#pragma once

#include "engine/nav/NavMeshData.h"

#include <memory>

namespace Engine {

// The navigation mesh of the running game: agents walk on it and the static queries read it.
class NavMesh {
public:
    NavMesh() = delete;

    static constexpr int AllAreas = -1;

    // Replaces the current mesh (null removes it). Agents move onto the new one in their next update.
    static void SetNavMeshData(std::shared_ptr<NavMeshData> data);
    static const std::shared_ptr<NavMeshData>& navMeshData();
    static void RemoveAllNavMeshData() { SetNavMeshData(nullptr); }

    // The queries of NavMeshData on the current mesh; all fail without one.
    static bool CalculatePath(const Vector3& source, const Vector3& target, int areaMask, NavMeshPath& path);
    static bool SamplePosition(const Vector3& sourcePosition, NavMeshHit& hit, float maxDistance,
                               int areaMask);
    static bool Raycast(const Vector3& source, const Vector3& target, NavMeshHit& hit, int areaMask);
    static bool FindClosestEdge(const Vector3& source, NavMeshHit& hit, int areaMask);
};

} // namespace Engine
