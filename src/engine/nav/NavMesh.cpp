/*
 * Holds one process-wide mesh pointer and forwards the static queries to it, answering false while
 * no mesh is set.
 */
#include "engine/nav/NavMesh.h"

namespace Engine {

namespace {

// A local static is created on first use, so callers in other files need not care about
// initialisation order.
std::shared_ptr<NavMeshData>& Current() {
    static std::shared_ptr<NavMeshData> current;
    return current;
}

} // namespace

void NavMesh::SetNavMeshData(std::shared_ptr<NavMeshData> data) {
    Current() = std::move(data);
}

const std::shared_ptr<NavMeshData>& NavMesh::navMeshData() {
    return Current();
}

bool NavMesh::CalculatePath(const Vector3& source, const Vector3& target, int areaMask, NavMeshPath& path) {
    if (!Current()) {
        path.ClearCorners();
        return false;
    }
    return Current()->CalculatePath(source, target, areaMask, path);
}

bool NavMesh::SamplePosition(const Vector3& sourcePosition, NavMeshHit& hit, float maxDistance,
                             int areaMask) {
    // Reset here as well, so a caller without a mesh gets an empty hit and not the result of an
    // earlier query.
    hit = NavMeshHit();
    return Current() && Current()->SamplePosition(sourcePosition, hit, maxDistance, areaMask);
}

bool NavMesh::Raycast(const Vector3& source, const Vector3& target, NavMeshHit& hit, int areaMask) {
    hit = NavMeshHit();
    return Current() && Current()->Raycast(source, target, hit, areaMask);
}

bool NavMesh::FindClosestEdge(const Vector3& source, NavMeshHit& hit, int areaMask) {
    hit = NavMeshHit();
    return Current() && Current()->FindClosestEdge(source, hit, areaMask);
}

} // namespace Engine
