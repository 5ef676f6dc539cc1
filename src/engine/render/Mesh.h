#pragma once

#include "engine/core/Object.h"
#include "engine/math/Bounds.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/core/ArchiveHold.h"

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
    void SetUV(std::vector<Vector2> uv) { _uv = std::move(uv); }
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
    void SetBindposes(std::vector<Matrix4x4> bindposes) { _bindposes = std::move(bindposes); }
    // A baked copy of `shape`: these vertices (one per vertex of `shape`) with its triangles and uv, no bone
    // weights or bind poses. Reuses this mesh's storage, so baking again into the same mesh allocates
    // nothing. Throws std::invalid_argument when the counts differ.
    void SetBaked(const Mesh& shape, const std::vector<Vector3>& vertices);
    const Bounds& bounds() const { return _bounds; }
    // The smallest box holding the points; empty at the origin when there are none.
    static Bounds BoundsOf(const std::vector<Vector3>& points);
    void RecalculateBounds();
    void Clear();

protected:
    void DestroyNow() override {
        const auto hold = _archiveHold.Release(); // frees the archive's asset after marking it
        MarkDestroyed();
    }

private:
    friend class ArchiveHold<Mesh>;
    ArchiveHold<Mesh> _archiveHold;
    std::vector<Vector3> _vertices;
    std::vector<Vector2> _uv;
    std::vector<int> _triangles;
    std::vector<BoneWeight> _boneWeights;
    std::vector<Matrix4x4> _bindposes;
    Bounds _bounds;
};

} // namespace Engine
