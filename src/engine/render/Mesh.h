#pragma once

#include "engine/core/ArchiveHold.h"
#include "engine/core/Object.h"
#include "engine/math/Bounds.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Engine {

// Up to four bones that move one vertex.
struct BoneWeight {
    int boneIndex0 = 0, boneIndex1 = 0, boneIndex2 = 0, boneIndex3 = 0;
    float weight0 = 0.0f, weight1 = 0.0f, weight2 = 0.0f, weight3 = 0.0f;
};

// Vertices, triangles (three indices each) and optional bone weights, in the mesh's own space.
class Mesh final : public Object, public std::enable_shared_from_this<Mesh> {
public:
    // The shared owner of an asset handed over as a plain pointer (by content or scripts); null for null.
    // Throws std::invalid_argument when nothing shares it (assets are made with std::make_shared).
    static std::shared_ptr<Mesh> Shared(Mesh* asset);
    explicit Mesh(std::string name = "Mesh") : Object(std::move(name)) {}

    const std::vector<Vector3>& vertices() const { return _vertices; }
    void SetVertices(std::vector<Vector3> vertices);
    int vertexCount() const { return static_cast<int>(_vertices.size()); }
    const std::vector<Vector2>& uv() const { return _uv; }
    void SetUV(std::vector<Vector2> uv) {
        _uv = std::move(uv);
        Touch();
    }
    const std::vector<int>& triangles() const { return _triangles; }
    // Throws std::invalid_argument naming the bad index when the count is not a multiple of 3 or an index
    // is outside the vertices.
    void SetTriangles(std::vector<int> triangles);
    const std::vector<BoneWeight>& boneWeights() const { return _boneWeights; }
    // Empty, or one per vertex; throws std::invalid_argument otherwise.
    void SetBoneWeights(std::vector<BoneWeight> weights);
    // Per bone: the inverse of the bone's world matrix when the mesh was bound to it, taking a vertex from
    // the mesh's space into the bone's.
    const std::vector<Matrix4x4>& bindposes() const { return _bindposes; }
    void SetBindposes(std::vector<Matrix4x4> bindposes) {
        _bindposes = std::move(bindposes);
        Touch();
    }
    // A baked copy of `shape`: these vertices (one per vertex of `shape`) with its triangles and uv, no bone
    // weights or bind poses. Reuses this mesh's storage, so baking again into the same mesh allocates
    // nothing. Throws std::invalid_argument when the counts differ.
    void SetBaked(const Mesh& shape, const std::vector<Vector3>& vertices);
    const Bounds& bounds() const { return _bounds; }
    // The smallest box holding the points; empty at the origin when there are none.
    static Bounds BoundsOf(const std::vector<Vector3>& points);
    // The same for the points as `map` carries them (a point transform the compiler can inline).
    template <class Map> static Bounds BoundsOf(const std::vector<Vector3>& points, Map map) {
        if (points.empty()) return Bounds();
        // Plain comparisons: growing a Bounds point by point costs several times as much.
        Vector3 lo = map(points[0]), hi = lo;
        for (const Vector3& point : points) {
            const Vector3 p = map(point);
            lo.x = p.x < lo.x ? p.x : lo.x;
            lo.y = p.y < lo.y ? p.y : lo.y;
            lo.z = p.z < lo.z ? p.z : lo.z;
            hi.x = p.x > hi.x ? p.x : hi.x;
            hi.y = p.y > hi.y ? p.y : hi.y;
            hi.z = p.z > hi.z ? p.z : hi.z;
        }
        Bounds b;
        b.SetMinMax(lo, hi);
        return b;
    }
    void RecalculateBounds();
    void Clear();
    // Changes with every edit and differs between meshes with different contents (a copy shares its
    // source's until either changes), so a result computed from a mesh can be kept while it holds.
    std::uint64_t revision() const { return _revision; }

protected:
    void DestroyNow() override {
        const auto hold = _archiveHold.Release(); // frees the archive's asset after marking it
        MarkDestroyed();
    }

private:
    void Touch();
    friend class ArchiveHold<Mesh>;
    ArchiveHold<Mesh> _archiveHold;
    std::vector<Vector3> _vertices;
    std::vector<Vector2> _uv;
    std::vector<int> _triangles;
    std::vector<BoneWeight> _boneWeights;
    std::vector<Matrix4x4> _bindposes;
    Bounds _bounds;
    std::uint64_t _revision = NextRevision();
    static std::uint64_t NextRevision();
};

} // namespace Engine
