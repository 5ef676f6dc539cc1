#pragma once

#include "engine/core/Ref.h"
#include "engine/math/Bounds.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"
#include "engine/scene/Behaviour.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class Material;
class Mesh;
class Transform;

// Draws its object with materials. `sharedMaterials` are the assets as authored, possibly shared with other
// renderers; `material` / `materials` give this renderer its own copies on first use (a copy is made once
// per slot and kept), so changing them leaves other renderers alone.
class Renderer : public Behaviour {
public:
    Renderer() = default;

    const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return _materials; }
    void SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials);
    // The first shared material, or null.
    std::shared_ptr<Material> sharedMaterial() const;
    // Replaces the first slot (adding it when there is none).
    void SetSharedMaterial(std::shared_ptr<Material> material);
    // This renderer's own copy of the first material (made on first use); null when there is none.
    std::shared_ptr<Material> material();
    void SetMaterial(std::shared_ptr<Material> material);
    // Own copies of every slot.
    const std::vector<std::shared_ptr<Material>>& materials();
    void SetMaterials(std::vector<std::shared_ptr<Material>> materials) {
        SetSharedMaterials(std::move(materials));
    }
    // Whether slot i holds this renderer's own copy.
    bool HasInstance(int slot) const;

    int lightmapIndex = -1;
    Vector4 lightmapScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
    int realtimeLightmapIndex = -1;
    Vector4 realtimeLightmapScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
    int sortingOrder = 0;
    bool receiveShadows = true;
    bool castShadows = true;

    // Visible to some enabled camera whose culling mask holds the object's layer, while enabled and active.
    bool isVisible() const;
    // World-space bounds; the object's position with no size unless a type knows better.
    virtual Bounds bounds() const;
    void CopyUnauthored(const Component& original, const ObjectRemap& remap) override;

private:
    void MakeInstance(std::size_t slot);
    std::vector<std::shared_ptr<Material>> _materials;
    std::vector<bool> _instanced;
};

// The mesh a mesh renderer draws.
class MeshFilter : public Component {
public:
    // A copy (Instantiate) shares the mesh and makes its own copy on first use, as the original did.
    std::shared_ptr<Mesh> sharedMesh;
    // This filter's own copy of the mesh, made on first use.
    std::shared_ptr<Mesh> mesh();
    void SetMesh(std::shared_ptr<Mesh> value) {
        sharedMesh = std::move(value);
        _own = false;
    }

private:
    bool _own = false;
};

class MeshRenderer : public Renderer {
public:
    Bounds bounds() const override;
};

// A mesh bent by bones: bone i of the mesh's bone weights is bones()[i], with the mesh's bind pose i.
// Linear blend skinning: a vertex goes to the sum over its (up to four) weighted bones of
// weight * bone.localToWorldMatrix * bindpose * vertex, with the weights scaled to sum to 1. A vertex
// without weight, and a mesh without bone weights or a renderer without bones, stays rigid on the renderer's
// transform. A bone that is missing or destroyed reads as the renderer's own transform (its vertices keep
// their bind pose) and is reported once per bone with a warning naming it. A weighted bone index outside the
// bones or the bind poses is an error (std::out_of_range naming the vertex and the bone). The deformed
// vertices are worked out on demand into buffers the renderer keeps, so once they are sized neither
// `bounds` nor `BakeMesh` into the same mesh allocates, and kept until the mesh or a bone's pose relative
// to the renderer changes.
class SkinnedMeshRenderer : public Renderer {
public:
    std::shared_ptr<Mesh> sharedMesh;
    const std::vector<Ref<Transform>>& bones() const { return _bones; }
    void SetBones(std::vector<Ref<Transform>> bones);
    Ref<Transform> rootBone;
    // The index of the first bone with that name, or -1.
    int BoneIndex(std::string_view boneName) const;
    // World-space bounds of the deformed vertices.
    Bounds bounds() const override;
    // The deformed mesh in the renderer's own space: vertices, with the shared mesh's triangles and uv.
    // Throws std::invalid_argument when there is no shared mesh.
    void BakeMesh(Mesh& mesh) const;
    void CopyUnauthored(const Component& original, const ObjectRemap& remap) override;

private:
    // The deformed vertices in the renderer's space. Kept while the mesh and the bones' poses relative to
    // the renderer stay as they were, so bounds and BakeMesh in one frame deform once.
    const std::vector<Vector3>& Deform() const;
    // Works out the bone matrices; true when they and the mesh are those of the kept deformation.
    bool UpdateSkin() const;
    void KeepBoneNames();

    std::vector<Ref<Transform>> _bones;
    std::vector<std::string> _boneNames; // for the warning once a bone is gone
    mutable std::vector<Matrix4x4> _skin;
    mutable std::vector<Vector3> _deformed;
    mutable std::vector<unsigned char> _reported;
    mutable const Mesh* _deformedFor = nullptr; // null: nothing kept
    mutable std::uint64_t _deformedRevision = 0;
};

// A polyline through points, in world space unless useWorldSpace is off.
class LineRenderer : public Renderer {
public:
    int positionCount() const { return static_cast<int>(_positions.size()); }
    // Throws std::invalid_argument when negative; new points are at the origin.
    void SetPositionCount(int count);
    // Throw std::out_of_range naming the index unless 0 <= index < positionCount.
    void SetPosition(int index, const Vector3& position);
    Vector3 GetPosition(int index) const;
    void SetPositions(const std::vector<Vector3>& positions) { _positions = positions; }
    const std::vector<Vector3>& positions() const { return _positions; }

    Color startColor{1, 1, 1, 1};
    Color endColor{1, 1, 1, 1};
    float startWidth = 1.0f;
    float endWidth = 1.0f;
    bool useWorldSpace = true;
    bool loop = false;

private:
    void CheckIndex(int index) const;
    std::vector<Vector3> _positions;
};

// Leaves a trail of the points its object passed through during the last `time` seconds.
class TrailRenderer : public Renderer {
public:
    float time = 5.0f;
    float minVertexDistance = 0.1f;
    bool emitting = true;
    Color startColor{1, 1, 1, 1};
    Color endColor{1, 1, 1, 0};
    float startWidth = 1.0f;
    float endWidth = 1.0f;

    int positionCount() const { return static_cast<int>(_points.size()); }
    // Oldest first.
    Vector3 GetPosition(int index) const;
    void Clear() { _points.clear(); }
    // Drops expired points and adds the object's position when it moved far enough; runs every frame.
    void LateUpdate() override;
    // A copy starts with the trail the original left.
    void CopyUnauthored(const Component& original, const ObjectRemap& remap) override {
        Renderer::CopyUnauthored(original, remap);
        _points = static_cast<const TrailRenderer&>(original)._points;
    }

private:
    struct Point {
        Vector3 position;
        double born;
    };
    std::vector<Point> _points;
};

// Draws a particle system's particles.
class ParticleSystemRenderer : public Renderer {
public:
    int maxParticleSize = 1;
};

// Terrain: only its material template matters here.
class Terrain : public Behaviour {
public:
    std::shared_ptr<Material> materialTemplate;
};

} // namespace Engine
