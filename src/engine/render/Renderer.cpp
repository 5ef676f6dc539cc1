/*
 * Holds the state and geometry of renderers: material slots, meshes, skinning, lines and trails.
 * Materials and filter meshes are shared until someone asks for a private one, and then copied
 * once in place. For skinned meshes, UpdateSkin refreshes one matrix per bone and tells Deform
 * whether the cached vertices still hold; bounds and BakeMesh both go through Deform, so an
 * unchanged pose is skinned only once. The declarations at the end expose the types to reflection,
 * with shared pointers turned into raw ones and back.
 */
#include "engine/render/Renderer.h"
#include "engine/core/Debug.h"
#include "engine/loop/Time.h"
#include "engine/reflect/Declare.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Engine {

// The authored sharedMaterials hold the original's materials, so a copied renderer makes its own instances
// when it first asks for them.
void Renderer::CopyUnauthored(const Component& original, const ObjectRemap&) {
    // The caller has to pass a renderer as original, since the cast is unchecked. These two fields
    // are the ones declared below without Authored and copied by hand here.
    const auto& o = static_cast<const Renderer&>(original);
    realtimeLightmapIndex = o.realtimeLightmapIndex;
    realtimeLightmapScaleOffset = o.realtimeLightmapScaleOffset;
}

// The flags run parallel to the slots, and each new material counts as shared until MakeInstance
// copies it.
void Renderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
    _materials = std::move(materials);
    _instanced.assign(_materials.size(), false);
}

std::shared_ptr<Material> Renderer::sharedMaterial() const {
    return _materials.empty() ? nullptr : _materials[0];
}

// Replaces slot 0 only and leaves further slots as they are. An empty renderer gains its first
// slot.
void Renderer::SetSharedMaterial(std::shared_ptr<Material> material) {
    if (_materials.empty()) {
        _materials.push_back(std::move(material));
        _instanced.push_back(false);
    } else {
        _materials[0] = std::move(material);
        _instanced[0] = false;
    }
}

// Copies the slot's material once, so changes through material() do not reach other renderers
// using the same one. The flag makes later calls return the same copy, and a null slot stays null.
// The slot must exist; callers check that.
void Renderer::MakeInstance(std::size_t slot) {
    if (_instanced[slot] || !_materials[slot]) return;
    auto copy = std::make_shared<Material>(*_materials[slot]);
    copy->SetName(_materials[slot]->name() + " (Instance)");
    _materials[slot] = std::move(copy);
    _instanced[slot] = true;
}

std::shared_ptr<Material> Renderer::material() {
    if (_materials.empty()) return nullptr;
    MakeInstance(0);
    return _materials[0];
}

// The given material is stored as shared, not as this renderer's own. The next material() call
// therefore copies it, and "Red" becomes "Red (Instance)".
void Renderer::SetMaterial(std::shared_ptr<Material> material) {
    SetSharedMaterial(std::move(material));
}

// Gives every filled slot its own copy, even if the caller only wants to look. sharedMaterials
// reads without copying.
const std::vector<std::shared_ptr<Material>>& Renderer::materials() {
    for (std::size_t i = 0; i < _materials.size(); ++i)
        MakeInstance(i);
    return _materials;
}

// Accepts any index, and answers false for one outside the slots.
bool Renderer::HasInstance(int slot) const {
    return slot >= 0 && slot < static_cast<int>(_instanced.size()) &&
           _instanced[static_cast<std::size_t>(slot)];
}

// Any single active camera that sees the object is enough; without cameras nothing is visible.
bool Renderer::isVisible() const {
    if (!isActiveAndEnabled()) return false;
    for (const Camera* camera : Camera::allCameras())
        if (camera->isActiveAndEnabled() && camera->Sees(*gameObject())) return true;
    return false;
}

// A box of zero size at the object's position, for renderers that do not compute one from a mesh.
Bounds Renderer::bounds() const {
    return Bounds(transform()->position(), Vector3::zero);
}

namespace {

// An affine point transform the compiler can inline into the skinning loop.
inline Vector3 Affine(const Matrix4x4& m, const Vector3& v) {
    return Vector3(m.m00 * v.x + m.m01 * v.y + m.m02 * v.z + m.m03,
                   m.m10 * v.x + m.m11 * v.y + m.m12 * v.z + m.m13,
                   m.m20 * v.x + m.m21 * v.y + m.m22 * v.z + m.m23);
}

// The world box around a local one: its eight corners carried over, not every vertex.
Bounds WorldBounds(const Transform& t, const Mesh* mesh) {
    if (!mesh || mesh->vertexCount() == 0) return Bounds(t.position(), Vector3::zero);
    const Matrix4x4& m = t.localToWorldMatrix();
    const Vector3 lo = mesh->bounds().min(), hi = mesh->bounds().max();
    Vector3 wlo, whi;
    for (int i = 0; i < 8; ++i) {
        // Each bit of i picks the high or low side of one axis: i = 5 is binary 101 and gives
        // hi.x, lo.y, hi.z.
        const Vector3 p = Affine(m, Vector3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z));
        // The first corner starts both extremes; starting from a fixed point instead would pull
        // that point into the box.
        wlo = i == 0 ? p : Vector3::Min(wlo, p);
        whi = i == 0 ? p : Vector3::Max(whi, p);
    }
    Bounds b;
    b.SetMinMax(wlo, whi);
    return b;
}

} // namespace

// Copies the shared mesh on first request and puts the copy in its place, so edits leave other
// users of the mesh alone. Later calls return the same copy, and a filter without a mesh returns
// null.
std::shared_ptr<Mesh> MeshFilter::mesh() {
    if (sharedMesh && !_own) {
        auto copy = std::make_shared<Mesh>(*sharedMesh);
        copy->SetName(sharedMesh->name() + " Instance");
        sharedMesh = std::move(copy);
        _own = true;
    }
    return sharedMesh;
}

// The mesh comes from the MeshFilter component. If there is none, the box is a point at the
// transform.
Bounds MeshRenderer::bounds() const {
    const MeshFilter* filter = GetComponent<MeshFilter>();
    return WorldBounds(*transform(), filter ? filter->sharedMesh.get() : nullptr);
}

void SkinnedMeshRenderer::SetBones(std::vector<Ref<Transform>> bones) {
    _bones = std::move(bones);
    KeepBoneNames();
}

// Names are taken while the bones still exist, because a destroyed bone can no longer tell its
// own. Clearing the reported marks lets a new set of bones warn afresh.
void SkinnedMeshRenderer::KeepBoneNames() {
    _boneNames.resize(_bones.size());
    for (std::size_t i = 0; i < _bones.size(); ++i)
        _boneNames[i] = _bones[i] ? _bones[i]->name() : std::string();
    _reported.assign(_bones.size(), 0);
}

// Missing bones are passed over but keep their index. The first match wins when names repeat, and
// -1 means none.
int SkinnedMeshRenderer::BoneIndex(std::string_view boneName) const {
    for (std::size_t i = 0; i < _bones.size(); ++i)
        if (_bones[i] && _bones[i]->name() == boneName) return static_cast<int>(i);
    return -1;
}

// Recomputes the skin matrices and returns true when the vertices deformed last time are still
// right. That needs the same mesh at the same revision, the same number of bones and unchanged
// matrices. sharedMesh must not be null.
bool SkinnedMeshRenderer::UpdateSkin() const {
    const Mesh& mesh = *sharedMesh;
    const std::vector<Matrix4x4>& bindposes = mesh.bindposes();
    const Matrix4x4 space = transform()->worldToLocalMatrix();
    // Bones relative to the renderer: a vehicle that only moves as a whole keeps its deformation.
    bool same =
        _deformedFor == &mesh && _deformedRevision == mesh.revision() && _skin.size() == _bones.size();
    _skin.resize(_bones.size());
    _reported.resize(_bones.size(), 0);
    // Goes through all bones even after a difference is found, since Deform needs the whole set of
    // matrices up to date.
    for (std::size_t b = 0; b < _bones.size(); ++b) {
        const Transform* bone = _bones[b].get();
        // Identity leaves a vertex where the mesh has it. It stands for a missing bone, and for a
        // bone without a bind pose, which Deform rejects if a vertex uses it.
        Matrix4x4 m = Matrix4x4::identity;
        if (bone && b < bindposes.size()) {
            // Read from right to left: from mesh space into the bone's own space, out to the world
            // by the bone's present pose, and back into the renderer's space.
            m = space * bone->localToWorldMatrix() * bindposes[b];
        } else if (!bone && !_reported[b]) {
            // Marked per bone, so the warning comes once and not on every call, until the bones
            // are set again.
            _reported[b] = 1;
            const std::string& was = b < _boneNames.size() ? _boneNames[b] : std::string();
            Debug::LogWarningFormat("SkinnedMeshRenderer {}: bone {} ('{}') is missing or destroyed; its "
                                    "vertices keep their bind pose",
                                    name(), b, was);
        }
        // Exactly the same bits: any change at all deforms again.
        if (same && std::memcmp(&m, &_skin[b], sizeof m) != 0) same = false;
        _skin[b] = m;
    }
    return same;
}

// Returns the vertices in the renderer's local space, skinned again only when UpdateSkin reports a
// change. The reference points at the cache, so a later call may overwrite what it shows.
// sharedMesh must not be null.
const std::vector<Vector3>& SkinnedMeshRenderer::Deform() const {
    if (UpdateSkin()) return _deformed;
    // UpdateSkin has already stored the new matrices. If a check below throws, the next call would
    // find them unchanged and return half-written vertices, were this mark not cleared first.
    _deformedFor = nullptr; // until this pass has finished
    const Mesh& mesh = *sharedMesh;
    const std::vector<Vector3>& vertices = mesh.vertices();
    const std::vector<BoneWeight>& weights = mesh.boneWeights();
    const std::vector<Matrix4x4>& bindposes = mesh.bindposes();
    _deformed.resize(vertices.size());
    // Plain locals: writes through the output would otherwise make the compiler reload every vector.
    const std::size_t count = vertices.size(), bones = _bones.size(), poses = bindposes.size();
    const Vector3* in = vertices.data();
    const Matrix4x4* skin = _skin.data();
    Vector3* out = _deformed.data();
    // With no weights or no bones there is nothing to follow, so the vertices go through
    // unchanged.
    if (weights.empty() || bones == 0) {
        std::copy(in, in + count, out);
    } else {
        const BoneWeight* weight = weights.data();
        for (std::size_t v = 0; v < count; ++v) {
            // Relies on the mesh having one weight entry for each vertex whenever it has any.
            const BoneWeight& w = weight[v];
            const int index[4] = {w.boneIndex0, w.boneIndex1, w.boneIndex2, w.boneIndex3};
            // A negative weight counts as zero, so it can neither pull a vertex backwards nor
            // spoil the sum.
            const float part[4] = {std::max(w.weight0, 0.0f), std::max(w.weight1, 0.0f),
                                   std::max(w.weight2, 0.0f), std::max(w.weight3, 0.0f)};
            const float sum = part[0] + part[1] + part[2] + part[3];
            // The negated test also catches a NaN sum. Such a vertex keeps its place in the mesh,
            // and the division below never sees zero.
            if (!(sum > 0.0f)) {
                out[v] = in[v];
                continue;
            }
            // Weights need not add up to 1: 0.5 and 0.3 sum to 0.8, so the scale is 1.25 and they
            // count as 0.625 and 0.375.
            const float scale = 1.0f / sum;
            Vector3 p = Vector3::zero;
            for (int k = 0; k < 4; ++k) {
                // An unused influence is skipped before its index is checked, so it may hold any
                // bone number.
                if (part[k] == 0.0f) continue;
                const auto b = static_cast<std::size_t>(index[k]);
                if (index[k] < 0 || b >= bones)
                    throw std::out_of_range(fmt::format(
                        "SkinnedMeshRenderer '{}': vertex {} is weighted to bone {}, outside the {} bones",
                        name(), v, index[k], bones));
                // Only a bone that exists needs a bind pose. A missing one has an identity matrix,
                // which works without.
                if (b >= poses && _bones[b])
                    throw std::out_of_range(
                        fmt::format("SkinnedMeshRenderer '{}': vertex {} is weighted to bone "
                                    "{}, but mesh '{}' has {} bind poses",
                                    name(), v, b, mesh.name(), poses));
                p += Affine(skin[b], in[v]) * (part[k] * scale);
            }
            out[v] = p;
        }
    }
    // Set last, so the cache becomes valid only after every vertex has been written.
    _deformedFor = &mesh;
    _deformedRevision = mesh.revision();
    return _deformed;
}

// Fits the box to the deformed vertices, so it follows the pose exactly; the first call after a
// change pays for the skinning.
Bounds SkinnedMeshRenderer::bounds() const {
    if (!sharedMesh || sharedMesh->vertexCount() == 0) return Bounds(transform()->position(), Vector3::zero);
    // The deformed vertices carried into the world: one affine map each, no skinning again.
    const Matrix4x4& own = transform()->localToWorldMatrix();
    return Mesh::BoundsOf(Deform(), [&own](const Vector3& v) { return Affine(own, v); });
}

void SkinnedMeshRenderer::BakeMesh(Mesh& mesh) const {
    if (!sharedMesh)
        throw std::invalid_argument(fmt::format("SkinnedMeshRenderer '{}': BakeMesh: no sharedMesh", name()));
    // Deform first: baking into the shared mesh itself must read the weights before they go.
    mesh.SetBaked(*sharedMesh, Deform());
}

// Setting the bones on the copy took names from live bones only and left blanks for the others.
// The original's names replace them here.
void SkinnedMeshRenderer::CopyUnauthored(const Component& original, const ObjectRemap& remap) {
    Renderer::CopyUnauthored(original, remap);
    // The authored bones came over; a bone already gone is still reported by its name.
    _boneNames = static_cast<const SkinnedMeshRenderer&>(original)._boneNames;
}

// Growing adds points at the origin, and shrinking drops them from the end; the points that remain
// keep their values.
void LineRenderer::SetPositionCount(int count) {
    if (count < 0)
        throw std::invalid_argument(
            fmt::format("LineRenderer '{}': positionCount must not be negative, got {}", name(), count));
    _positions.resize(static_cast<std::size_t>(count), Vector3::zero);
}

void LineRenderer::CheckIndex(int index) const {
    if (index < 0 || index >= positionCount())
        throw std::out_of_range(fmt::format("LineRenderer '{}': index {} is outside the {} positions", name(),
                                            index, positionCount()));
}

void LineRenderer::SetPosition(int index, const Vector3& position) {
    CheckIndex(index);
    _positions[static_cast<std::size_t>(index)] = position;
}

Vector3 LineRenderer::GetPosition(int index) const {
    CheckIndex(index);
    return _positions[static_cast<std::size_t>(index)];
}

// Index 0 is the oldest point still alive, because new ones are added at the end.
Vector3 TrailRenderer::GetPosition(int index) const {
    if (index < 0 || index >= positionCount())
        throw std::out_of_range(fmt::format("TrailRenderer '{}': index {} is outside the {} positions",
                                            name(), index, positionCount()));
    return _points[static_cast<std::size_t>(index)].position;
}

// Drops points that are too old, then adds one if the object has moved far enough. Expiry comes
// before the emitting test, so a trail that is switched off still fades away.
void TrailRenderer::LateUpdate() {
    const double now = Time::timeAsDouble();
    std::size_t expired = 0;
    // Points are stored in order of birth, so the scan can stop at the first young one. With time
    // = 0.5, a point born at 10.0 stays at 10.5 and goes right after.
    while (expired < _points.size() && now - _points[expired].born > static_cast<double>(time))
        ++expired;
    if (expired > 0) _points.erase(_points.begin(), _points.begin() + static_cast<std::ptrdiff_t>(expired));
    if (!emitting) return;
    const Vector3 here = transform()->position();
    // Distance is measured from the last stored point, not the last frame, so slow movement adds
    // up until it is enough. An empty trail takes a point at once, even at rest.
    if (_points.empty() || Vector3::Distance(_points.back().position, here) >= minVertexDistance)
        _points.push_back(Point{here, now});
}

namespace R = Reflect;

namespace {

// Materials cross as plain asset pointers.
std::vector<Material*> Raw(const std::vector<std::shared_ptr<Material>>& list) {
    // The pointers own nothing and hold only as long as the renderer keeps its materials. Null
    // slots stay in the list, so indices match.
    std::vector<Material*> out;
    out.reserve(list.size());
    for (const auto& m : list)
        out.push_back(m.get());
    return out;
}

std::vector<std::shared_ptr<Material>> Shared(const std::vector<Material*>& list) {
    std::vector<std::shared_ptr<Material>> out;
    out.reserve(list.size());
    for (Material* m : list)
        out.push_back(Material::Shared(m));
    return out;
}

} // namespace

// sharedMaterial and sharedMaterials write the same slots, the first one slot and the second the
// whole list. The material getters cast const away because reading them may create copies, so they
// are registered without a setter.
ENGINE_DECLARE(Renderer) {
    DeclareComponent<Renderer>("Engine.Renderer")
        .Base<Behaviour>()
        .Property<&Behaviour::enabled, &Behaviour::SetEnabled>("enabled")
        .Authored()
        .NoFactory()
        .Property(
            "sharedMaterial", [](const Renderer& r) { return r.sharedMaterial().get(); },
            [](Renderer& r, Material* m) { r.SetSharedMaterial(Material::Shared(m)); })
        .Authored()
        .Property(
            "sharedMaterials", [](const Renderer& r) { return Raw(r.sharedMaterials()); },
            [](Renderer& r, std::vector<Material*> list) { r.SetSharedMaterials(Shared(list)); })
        .Authored()
        .Property(
            // Read-only: reading makes the renderer's own copy, which copying an object must not do
            // (assign through sharedMaterial).
            "material", [](const Renderer& r) { return const_cast<Renderer&>(r).material().get(); })
        .Property("materials", [](const Renderer& r) { return Raw(const_cast<Renderer&>(r).materials()); })
        .Field<&Renderer::lightmapIndex>("lightmapIndex")
        .Authored()
        .Field<&Renderer::lightmapScaleOffset>("lightmapScaleOffset")
        .Authored()
        .Field<&Renderer::realtimeLightmapIndex>("realtimeLightmapIndex")
        .Field<&Renderer::realtimeLightmapScaleOffset>("realtimeLightmapScaleOffset")
        .Field<&Renderer::sortingOrder>("sortingOrder")
        .Authored()
        .Field<&Renderer::receiveShadows>("receiveShadows")
        .Authored()
        .Field<&Renderer::castShadows>("castShadows")
        .Authored()
        .Property<&Renderer::isVisible>("isVisible")
        .Property<&Renderer::bounds>("bounds");
}

// Reading "mesh" may replace the shared mesh with a private copy, hence the const cast.
// "sharedMesh" reads without that effect.
ENGINE_DECLARE(MeshFilter) {
    DeclareComponent<MeshFilter>("Engine.MeshFilter")
        .Base<Component>()
        .Property(
            "sharedMesh", [](const MeshFilter& f) { return f.sharedMesh.get(); },
            [](MeshFilter& f, Mesh* m) { f.SetMesh(Mesh::Shared(m)); })
        .Authored()
        .Property("mesh", [](const MeshFilter& f) { return const_cast<MeshFilter&>(f).mesh().get(); });
}

ENGINE_DECLARE(MeshRenderer) {
    DeclareComponent<MeshRenderer>("Engine.MeshRenderer").Base<Renderer>();
}

ENGINE_DECLARE(SkinnedMeshRenderer) {
    DeclareComponent<SkinnedMeshRenderer>("Engine.SkinnedMeshRenderer")
        .Base<Renderer>()
        .Property(
            "sharedMesh", [](const SkinnedMeshRenderer& r) { return r.sharedMesh.get(); },
            [](SkinnedMeshRenderer& r, Mesh* m) { r.sharedMesh = Mesh::Shared(m); })
        .Authored()
        .Property<&SkinnedMeshRenderer::bones, &SkinnedMeshRenderer::SetBones>("bones")
        .Authored()
        .Field<&SkinnedMeshRenderer::rootBone>("rootBone")
        .Authored()
        .Method("BakeMesh", [](const SkinnedMeshRenderer& r, Mesh* mesh) {
            // The member function takes a reference, so a null from a caller has to be caught
            // before it is dereferenced.
            if (!mesh)
                throw std::invalid_argument(
                    fmt::format("SkinnedMeshRenderer '{}': BakeMesh: mesh is null", r.name()));
            r.BakeMesh(*mesh);
        });
}

// positionCount is not marked Authored, as the positions list already carries its own length.
ENGINE_DECLARE(LineRenderer) {
    DeclareComponent<LineRenderer>("Engine.LineRenderer")
        .Base<Renderer>()
        .Property<&LineRenderer::positionCount, &LineRenderer::SetPositionCount>("positionCount")
        .Property<&LineRenderer::positions, &LineRenderer::SetPositions>("positions")
        .Authored()
        .Field<&LineRenderer::startColor>("startColor")
        .Authored()
        .Field<&LineRenderer::endColor>("endColor")
        .Authored()
        .Field<&LineRenderer::startWidth>("startWidth")
        .Authored()
        .Field<&LineRenderer::endWidth>("endWidth")
        .Authored()
        .Field<&LineRenderer::useWorldSpace>("useWorldSpace")
        .Authored()
        .Field<&LineRenderer::loop>("loop")
        .Authored()
        .Method<&LineRenderer::SetPosition>("SetPosition", {"index", "position"})
        .Method<&LineRenderer::GetPosition>("GetPosition", {"index"});
}

// The points themselves can only be read one by one or cleared from outside; LateUpdate alone adds
// them.
ENGINE_DECLARE(TrailRenderer) {
    DeclareComponent<TrailRenderer>("Engine.TrailRenderer")
        .Base<Renderer>()
        .Field<&TrailRenderer::time>("time")
        .Authored()
        .Field<&TrailRenderer::minVertexDistance>("minVertexDistance")
        .Authored()
        .Field<&TrailRenderer::emitting>("emitting")
        .Authored()
        .Field<&TrailRenderer::startColor>("startColor")
        .Authored()
        .Field<&TrailRenderer::endColor>("endColor")
        .Authored()
        .Field<&TrailRenderer::startWidth>("startWidth")
        .Authored()
        .Field<&TrailRenderer::endWidth>("endWidth")
        .Authored()
        .Property<&TrailRenderer::positionCount>("positionCount")
        .Method<&TrailRenderer::GetPosition>("GetPosition", {"index"})
        .Method<&TrailRenderer::Clear>("Clear");
}

ENGINE_DECLARE(ParticleSystemRenderer) {
    DeclareComponent<ParticleSystemRenderer>("Engine.ParticleSystemRenderer")
        .Base<Renderer>()
        .Field<&ParticleSystemRenderer::maxParticleSize>("maxParticleSize")
        .Authored();
}

ENGINE_DECLARE(Terrain) {
    DeclareComponent<Terrain>("Engine.Terrain")
        .Base<Behaviour>()
        .Property<&Behaviour::enabled, &Behaviour::SetEnabled>("enabled")
        .Authored()
        .Property(
            "materialTemplate", [](const Terrain& t) { return t.materialTemplate.get(); },
            [](Terrain& t, Material* m) { t.materialTemplate = Material::Shared(m); })
        .Authored();
}

} // namespace Engine
