/*
 * Holds the editing side of a mesh: setters check their input, store it and end by drawing a new
 * revision, which tells holders of cached results that the mesh changed. Triangles and bone
 * weights are checked against the vertices present at the time of the call, so vertices must be
 * set first. The reflected properties use these same setters, so scripts meet the same checks.
 */
#include "engine/render/Mesh.h"
#include "engine/reflect/Declare.h"

#include <fmt/format.h>

#include <atomic>
#include <stdexcept>

namespace Engine {

std::shared_ptr<Mesh> Mesh::Shared(Mesh* asset) {
    if (!asset) return nullptr;
    auto owner = asset->weak_from_this().lock();
    // lock() yields null when no shared_ptr owns the mesh, for example one on the stack.
    if (!owner) throw std::invalid_argument(fmt::format("Mesh '{}' is not a shared asset", asset->name()));
    return owner;
}

std::uint64_t Mesh::NextRevision() {
    static std::atomic<std::uint64_t> next{1}; // meshes may be made on loading threads
    // Relaxed order is enough: callers need distinct numbers, and no other data is published
    // through the counter.
    return next.fetch_add(1, std::memory_order_relaxed);
}

// Drawing from the shared counter matters for copies: two meshes both at revision 7 would both
// reach 8 by adding one, despite different edits.
void Mesh::Touch() {
    _revision = NextRevision();
}

void Mesh::SetVertices(std::vector<Vector3> vertices) {
    _vertices = std::move(vertices);
    // This also calls Touch, so no separate call is needed.
    RecalculateBounds();
}

void Mesh::SetTriangles(std::vector<int> triangles) {
    if (triangles.size() % 3 != 0)
        throw std::invalid_argument(fmt::format("Mesh '{}': triangles holds {} indices, not a multiple of 3",
                                                name(), triangles.size()));
    // The whole list is checked before the move, so a throw leaves the old triangles and revision
    // intact. With 4 vertices, {0, 1, 4} fails at triangles[2]; an empty list passes.
    for (std::size_t i = 0; i < triangles.size(); ++i)
        if (triangles[i] < 0 || triangles[i] >= vertexCount())
            throw std::invalid_argument(
                fmt::format("Mesh '{}': triangles[{}] = {} is outside the {} vertices", name(), i,
                            triangles[i], vertexCount()));
    _triangles = std::move(triangles);
    Touch();
}

void Mesh::SetBoneWeights(std::vector<BoneWeight> weights) {
    if (!weights.empty() && weights.size() != _vertices.size())
        throw std::invalid_argument(fmt::format("Mesh '{}': boneWeights has {} entries for {} vertices",
                                                name(), weights.size(), _vertices.size()));
    _boneWeights = std::move(weights);
    Touch();
}

void Mesh::SetBaked(const Mesh& shape, const std::vector<Vector3>& vertices) {
    if (vertices.size() != shape._vertices.size())
        throw std::invalid_argument(fmt::format("Mesh '{}': {} baked vertices for the {} of '{}'", name(),
                                                vertices.size(), shape._vertices.size(), shape.name()));
    // When a mesh is baked into itself, its uv and triangles are already the right ones.
    if (&shape != this) {
        _uv = shape._uv;
        _triangles = shape._triangles;
    }
    _vertices = vertices;
    _boneWeights.clear();
    _bindposes.clear();
    RecalculateBounds();
}

Bounds Mesh::BoundsOf(const std::vector<Vector3>& points) {
    return BoundsOf(points, [](const Vector3& p) { return p; });
}

void Mesh::RecalculateBounds() {
    _bounds = BoundsOf(_vertices);
    Touch();
}

void Mesh::Clear() {
    _vertices.clear();
    _uv.clear();
    _triangles.clear();
    _boneWeights.clear();
    _bindposes.clear();
    // Matches what BoundsOf returns for no points.
    _bounds = Bounds();
    Touch();
}

namespace R = Reflect;

ENGINE_DECLARE(BoneWeight) {
    R::Value<BoneWeight>("Engine.BoneWeight")
        .Constructor<>()
        .Field<&BoneWeight::boneIndex0>("boneIndex0")
        .Field<&BoneWeight::boneIndex1>("boneIndex1")
        .Field<&BoneWeight::boneIndex2>("boneIndex2")
        .Field<&BoneWeight::boneIndex3>("boneIndex3")
        .Field<&BoneWeight::weight0>("weight0")
        .Field<&BoneWeight::weight1>("weight1")
        .Field<&BoneWeight::weight2>("weight2")
        .Field<&BoneWeight::weight3>("weight3");
}

// Building through make_shared gives a reflected mesh the owner that Shared looks for.
ENGINE_DECLARE(Mesh) {
    R::Class<Mesh>("Engine.Mesh")
        .Base<Object>()
        .NoFactory()
        .Constructor([] { return std::make_shared<Mesh>(); })
        .Property<&Mesh::vertices, &Mesh::SetVertices>("vertices")
        .Property<&Mesh::uv, &Mesh::SetUV>("uv")
        .Property<&Mesh::triangles, &Mesh::SetTriangles>("triangles")
        .Property<&Mesh::boneWeights, &Mesh::SetBoneWeights>("boneWeights")
        .Property<&Mesh::bindposes, &Mesh::SetBindposes>("bindposes")
        .Property<&Mesh::vertexCount>("vertexCount")
        .Property<&Mesh::bounds>("bounds")
        .Method<&Mesh::RecalculateBounds>("RecalculateBounds")
        .Method<&Mesh::Clear>("Clear");
}

} // namespace Engine
