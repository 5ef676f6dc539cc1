#include "engine/render/Mesh.h"

#include <fmt/format.h>

#include <stdexcept>

namespace Engine {

void Mesh::SetVertices(std::vector<Vector3> vertices) {
    _vertices = std::move(vertices);
    RecalculateBounds();
}

void Mesh::SetTriangles(std::vector<int> triangles) {
    if (triangles.size() % 3 != 0)
        throw std::invalid_argument(fmt::format("Mesh '{}': triangles holds {} indices, not a multiple of 3",
                                                name(), triangles.size()));
    for (std::size_t i = 0; i < triangles.size(); ++i)
        if (triangles[i] < 0 || triangles[i] >= vertexCount())
            throw std::invalid_argument(
                fmt::format("Mesh '{}': triangles[{}] = {} is outside the {} vertices", name(), i,
                            triangles[i], vertexCount()));
    _triangles = std::move(triangles);
}

void Mesh::SetBoneWeights(std::vector<BoneWeight> weights) {
    if (!weights.empty() && weights.size() != _vertices.size())
        throw std::invalid_argument(fmt::format("Mesh '{}': boneWeights has {} entries for {} vertices",
                                                name(), weights.size(), _vertices.size()));
    _boneWeights = std::move(weights);
}

void Mesh::RecalculateBounds() {
    _bounds = Bounds();
    if (_vertices.empty()) return;
    _bounds = Bounds(_vertices[0], Vector3::zero);
    for (const Vector3& v : _vertices)
        _bounds.Encapsulate(v);
}

void Mesh::Clear() {
    _vertices.clear();
    _uv.clear();
    _triangles.clear();
    _boneWeights.clear();
    _bounds = Bounds();
}

} // namespace Engine
