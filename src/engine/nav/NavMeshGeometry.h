#pragma once

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

#include <vector>

namespace Engine {

// Where a navigation mesh gets its triangles from. A triangle whose normal (by the order of its corners,
// clockwise seen from the front, as mesh faces are) points up within the agent's slope is walkable;
// others only block.
class INavMeshTriangleSource {
public:
    virtual ~INavMeshTriangleSource() = default;
    // Appends world-space triangles: three indices into `vertices` per triangle.
    virtual void AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const = 0;
};

// Triangles given directly, and the common shapes as triangles with outward faces.
class NavMeshGeometry : public INavMeshTriangleSource {
public:
    // Throws std::invalid_argument when the index count is not a multiple of 3 or an index is out of range.
    void AddTriangles(const std::vector<Vector3>& vertices, const std::vector<int>& indices);
    // A closed box of `size` (all positive) centred on `center`, turned by `rotation`.
    void AddBox(const Vector3& center, const Vector3& size,
                const Quaternion& rotation = Quaternion::identity);
    // A horizontal rectangle of sizeX by sizeZ facing up, turned by `rotation`.
    void AddPlane(const Vector3& center, float sizeX, float sizeZ,
                  const Quaternion& rotation = Quaternion::identity);
    void Clear();

    void AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const override;
    int triangleCount() const { return static_cast<int>(_indices.size() / 3); }

private:
    std::vector<Vector3> _vertices;
    std::vector<int> _indices;
};

} // namespace Engine
