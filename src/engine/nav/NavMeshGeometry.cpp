/*
 * Collects triangles in one vertex list and one index list, and copies them out to whoever builds
 * a mesh. AddBox and AddPlane only work out corners and corner order; AddTriangles checks and
 * stores them, moving the indices past the vertices already held. AppendTriangles shifts them the
 * same way, so several sources can fill the same lists.
 */
#include "engine/nav/NavMeshGeometry.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Engine {

void NavMeshGeometry::AddTriangles(const std::vector<Vector3>& vertices, const std::vector<int>& indices) {
    // Both checks come before the first insert, so this throw leaves the geometry unchanged.
    if (indices.size() % 3 != 0)
        throw std::invalid_argument("NavMeshGeometry.AddTriangles: indices holds " +
                                    std::to_string(indices.size()) + " entries, not a multiple of 3");
    for (const int index : indices)
        if (index < 0 || static_cast<std::size_t>(index) >= vertices.size())
            throw std::invalid_argument("NavMeshGeometry.AddTriangles: index " + std::to_string(index) +
                                        " is outside the " + std::to_string(vertices.size()) + " vertices");
    // Read before the insert: with 8 vertices stored, a new index 2 is kept as 10.
    const int offset = static_cast<int>(_vertices.size());
    _vertices.insert(_vertices.end(), vertices.begin(), vertices.end());
    for (const int index : indices)
        _indices.push_back(offset + index);
}

void NavMeshGeometry::AddBox(const Vector3& center, const Vector3& size, const Quaternion& rotation) {
    // Written as a negated test so that NaN is rejected too.
    if (!(size.x > 0 && size.y > 0 && size.z > 0))
        throw std::invalid_argument("NavMeshGeometry.AddBox: size must be positive on every axis");
    const Vector3 h = size * 0.5f;
    std::vector<Vector3> corners;
    // Bits 0, 1 and 2 of i pick the side in x, y and z: corner 5 (binary 101) is +x, -y, +z. The
    // face table relies on this numbering.
    for (int i = 0; i < 8; ++i) {
        const Vector3 local((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
        corners.push_back(center + rotation * local);
    }
    // Two triangles per face, corners clockwise seen from outside.
    const std::vector<int> faces = {
        2, 6, 7, 2, 7, 3, // top (+y)
        0, 1, 5, 0, 5, 4, // bottom (-y)
        0, 4, 6, 0, 6, 2, // left (-x)
        1, 3, 7, 1, 7, 5, // right (+x)
        0, 2, 3, 0, 3, 1, // back (-z)
        4, 5, 7, 4, 7, 6, // front (+z)
    };
    AddTriangles(corners, faces);
}

void NavMeshGeometry::AddPlane(const Vector3& center, float sizeX, float sizeZ, const Quaternion& rotation) {
    if (!(sizeX > 0 && sizeZ > 0))
        throw std::invalid_argument("NavMeshGeometry.AddPlane: sizeX and sizeZ must be positive");
    const float x = sizeX * 0.5f, z = sizeZ * 0.5f;
    const std::vector<Vector3> corners = {
        center + rotation * Vector3(-x, 0, -z), center + rotation * Vector3(x, 0, -z),
        center + rotation * Vector3(-x, 0, z), center + rotation * Vector3(x, 0, z)};
    // The same winding as a box's top face; a rotation that turns the plane over makes it face
    // down.
    AddTriangles(corners, {0, 2, 3, 0, 3, 1});
}

void NavMeshGeometry::Clear() {
    _vertices.clear();
    _indices.clear();
}

void NavMeshGeometry::AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const {
    const int offset = static_cast<int>(vertices.size());
    vertices.insert(vertices.end(), _vertices.begin(), _vertices.end());
    for (const int index : _indices)
        indices.push_back(offset + index);
}

} // namespace Engine
