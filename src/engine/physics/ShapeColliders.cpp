/*
 * Turns collider settings into Bullet collision shapes. Setters that validate do so before storing
 * anything, and every setter ends in Invalidate; BuildShape then works from the stored fields and
 * the object's scale and returns a new shape, or null when the data cannot make one. Mesh and
 * terrain colliders own the scaled arrays their shapes point into, so those members have to live
 * as long as the shape. Their lists can also arrive one at a time, which is why checks across
 * fields are repeated at build time. The block at the end binds it all to reflection.
 */
#include "engine/physics/ShapeColliders.h"

#include "engine/core/Debug.h"
#include "engine/physics/PhysicsMath.h"
#include "engine/scene/DeclareComponent.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace Engine {

namespace {

// Thinnest box half-extent Bullet is given: a sheet still has two faces to overlap.
constexpr float MIN_HALF_EXTENT = 0.001f;

bool Finite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Mirrored objects have negative scale, but a box, sphere, capsule or height field needs a
// positive extent: scale (-2, 1, 1) gives the same box as (2, 1, 1).
Vector3 Abs(const Vector3& v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}

} // namespace

void BoxCollider::SetCenter(const Vector3& value) {
    // The centre is not baked into the shape: BuildShape ignores it and shapeOffset reports it
    // separately. The sphere and capsule work the same way.
    _center = value;
    Invalidate();
}

void BoxCollider::SetSize(const Vector3& value) {
    // Finite has to be tested as well as the signs, because NaN < 0 is false and would pass the
    // comparisons.
    if (!Finite(value) || value.x < 0.0f || value.y < 0.0f || value.z < 0.0f)
        throw std::invalid_argument("BoxCollider.size must be finite and not negative, got " +
                                    value.ToString());
    _size = value;
    Invalidate();
}

std::unique_ptr<btCollisionShape> BoxCollider::BuildShape(const Vector3& scale, bool) {
    // Bullet's box takes half-extents. Size (2, 0, 4) at scale (1, 1, -0.5) gives (1, 0, 1), and
    // the next line raises the flat axis to 0.001.
    Vector3 half = Vector3::Scale(_size, Abs(scale)) * 0.5f;
    half = Vector3::Max(half, Vector3(MIN_HALF_EXTENT, MIN_HALF_EXTENT, MIN_HALF_EXTENT));
    return std::make_unique<btBoxShape>(ToBt(half));
}

void SphereCollider::SetCenter(const Vector3& value) {
    _center = value;
    Invalidate();
}

void SphereCollider::SetRadius(float value) {
    // With false as the last argument zero is accepted; BuildShape raises a zero radius to
    // MIN_HALF_EXTENT.
    CheckNumber(value, "SphereCollider", "radius", false);
    _radius = value;
    Invalidate();
}

std::unique_ptr<btCollisionShape> SphereCollider::BuildShape(const Vector3& scale, bool) {
    const Vector3 s = Abs(scale);
    // A Bullet sphere cannot be stretched into an ellipsoid, so the largest axis scale wins:
    // radius 0.5 at scale (1, 3, -2) becomes 1.5.
    return std::make_unique<btSphereShape>(std::max(_radius * std::max({s.x, s.y, s.z}), MIN_HALF_EXTENT));
}

void CapsuleCollider::SetCenter(const Vector3& value) {
    _center = value;
    Invalidate();
}

void CapsuleCollider::SetRadius(float value) {
    CheckNumber(value, "CapsuleCollider", "radius", false);
    _radius = value;
    Invalidate();
}

void CapsuleCollider::SetHeight(float value) {
    CheckNumber(value, "CapsuleCollider", "height", false);
    _height = value;
    Invalidate();
}

void CapsuleCollider::SetDirection(int value) {
    // BuildShape uses the direction as an index into the scale vector, so a value outside 0 to 2
    // must never be stored.
    if (value < 0 || value > 2)
        throw std::out_of_range("CapsuleCollider.direction must be 0, 1 or 2, got " + std::to_string(value));
    _direction = value;
    Invalidate();
}

std::unique_ptr<btCollisionShape> CapsuleCollider::BuildShape(const Vector3& scale, bool) {
    const Vector3 s = Abs(scale);
    // The height follows the scale of the capsule's own axis and the radius the larger of the
    // other two. With direction 1, radius 0.5, height 2 and scale (1, 3, 2), along is 3 and across
    // is 2, so the radius is 1 and the cylinder 2 * 3 - 2 * 1 = 4.
    const float along = s[_direction];
    const float across = std::max(s[(_direction + 1) % 3], s[(_direction + 2) % 3]);
    const float radius = std::max(_radius * across, MIN_HALF_EXTENT);
    // The height includes both caps; a capsule shorter than its width is a sphere.
    const float cylinder = std::max(_height * along - 2.0f * radius, 0.0f);
    // Bullet has one class per axis, the plain one being along y. Each takes the distance between
    // the cap centres, not the full height.
    switch (_direction) {
    case 0:
        return std::make_unique<btCapsuleShapeX>(radius, cylinder);
    case 2:
        return std::make_unique<btCapsuleShapeZ>(radius, cylinder);
    default:
        return std::make_unique<btCapsuleShape>(radius, cylinder);
    }
}

// Defined here because the header only forward declares btTriangleIndexVertexArray, and the
// unique_ptr needs the complete type to delete it.
MeshCollider::~MeshCollider() = default;

namespace {

void CheckTriangles(const std::vector<int>& triangles) {
    if (triangles.size() % 3 != 0)
        throw std::invalid_argument("MeshCollider: triangles holds " + std::to_string(triangles.size()) +
                                    " indices, not a multiple of three");
    // Negative indices must be refused before BadIndex runs. It returns the offending index
    // itself, and its callers take a negative result to mean that all is well.
    for (int index : triangles)
        if (index < 0)
            throw std::invalid_argument("MeshCollider: triangles holds the index " + std::to_string(index));
}

void CheckVertices(const std::vector<Vector3>& vertices) {
    for (const Vector3& v : vertices)
        if (!Finite(v)) throw std::invalid_argument("MeshCollider: vertices holds " + v.ToString());
}

// The first index outside the vertices, or -1.
int BadIndex(const std::vector<int>& triangles, std::size_t vertexCount) {
    for (int index : triangles)
        if (static_cast<std::size_t>(index) >= vertexCount) return index;
    return -1;
}

void CheckResolution(int value, const char* name) {
    // Two samples make one cell, the least a terrain can have. BuildShape divides by the
    // resolution minus 1, and SampleHeight clamps to the resolution minus 2.
    if (value < 2)
        throw std::invalid_argument(std::string("TerrainCollider: ") + name + " must be at least 2, got " +
                                    std::to_string(value));
}

void CheckHeights(const std::vector<float>& heights) {
    for (float h : heights)
        if (!std::isfinite(h))
            throw std::invalid_argument("TerrainCollider: heights holds a value that is not finite");
}

// x and z must be above zero because SampleHeight divides by them. A y of 0 is accepted and makes
// a flat field.
void CheckSize(const Vector3& size) {
    if (!Finite(size) || size.x <= 0.0f || size.y < 0.0f || size.z <= 0.0f)
        throw std::invalid_argument("TerrainCollider: size must be finite and positive, got " +
                                    size.ToString());
}

} // namespace

void MeshCollider::SetMesh(std::vector<Vector3> vertices, std::vector<int> triangles) {
    // All checks come before the first move, so a throw leaves the previous mesh untouched.
    CheckTriangles(triangles);
    CheckVertices(vertices);
    if (const int bad = BadIndex(triangles, vertices.size()); bad >= 0)
        throw std::invalid_argument("MeshCollider: triangles refers to vertex " + std::to_string(bad) +
                                    " of " + std::to_string(vertices.size()));
    _vertices = std::move(vertices);
    _triangles = std::move(triangles);
    Invalidate();
}

// The triangles are not looked at here, so the two lists may be set in either order. A shorter
// vertex list can leave indices past its end until new triangles arrive; BuildShape tests for
// that.
void MeshCollider::SetVertices(std::vector<Vector3> vertices) {
    CheckVertices(vertices);
    _vertices = std::move(vertices);
    Invalidate();
}

void MeshCollider::SetTriangles(std::vector<int> triangles) {
    CheckTriangles(triangles);
    _triangles = std::move(triangles);
    Invalidate();
}

void MeshCollider::SetConvex(bool value) {
    _convex = value;
    Invalidate();
}

std::unique_ptr<btCollisionShape> MeshCollider::BuildShape(const Vector3& scale, bool onBody) {
    // A triangle shape returned earlier points into both of these, so it must no longer be in use
    // when a rebuild starts. The early returns below leave them empty.
    _mesh.reset();
    _scaled.clear();
    // No vertices is the normal state of a mesh that has not been filled yet, so it gives no shape
    // and no log message.
    if (_vertices.empty()) return nullptr;
    if (const int bad = BadIndex(_triangles, _vertices.size()); bad >= 0) {
        Debug::LogErrorFormat("MeshCollider on {}: triangles refers to vertex {} of {}; no shape", name(),
                              bad, _vertices.size());
        return nullptr;
    }
    _scaled.reserve(_vertices.size() * 3);
    for (const Vector3& v : _vertices) {
        // The scale keeps its sign here, so a mirrored object gets a mirrored mesh: (1, 2, 3) at
        // scale (-1, 1, 2) becomes (-1, 2, 6). The result is packed as three floats per vertex,
        // which the strides below rely on.
        const Vector3 p = Vector3::Scale(v, scale);
        _scaled.insert(_scaled.end(), {p.x, p.y, p.z});
    }
    // Bullet's triangle meshes do not move; a moving mesh collides as its hull.
    if (_convex || onBody || _triangles.empty()) {
        // The hull copies the points, so unlike the triangle mesh it does not depend on _scaled
        // afterwards. Vertices without triangles also end up here, since a cloud of points still
        // has a hull.
        auto hull = std::make_unique<btConvexHullShape>(_scaled.data(), static_cast<int>(_vertices.size()),
                                                        static_cast<int>(3 * sizeof(float)));
        // Bullet pads a hull by its margin. This is less than the library's default of 0.04, which
        // keeps the padded surface closer to the real vertices.
        hull->setMargin(0.01f);
        return hull;
    }
    // Bullet stores these pointers and copies nothing: indices are read from _triangles and
    // positions from _scaled, so neither buffer may move while the shape is in use. Strides are in
    // bytes.
    _mesh = std::make_unique<btTriangleIndexVertexArray>(
        static_cast<int>(_triangles.size() / 3), _triangles.data(), static_cast<int>(3 * sizeof(int)),
        static_cast<int>(_vertices.size()), _scaled.data(), static_cast<int>(3 * sizeof(float)));
    // The shape borrows _mesh without owning it, so the collider must keep it alive. The flag asks
    // for the quantized, more compact bounding volume tree.
    return std::make_unique<btBvhTriangleMeshShape>(_mesh.get(), true);
}

void TerrainCollider::SetHeights(int resolutionX, int resolutionZ, std::vector<float> heights,
                                 const Vector3& size) {
    // The resolutions are checked before the count, because a negative one would turn into a huge
    // number in the cast below. Nothing is stored until every check has passed.
    CheckResolution(resolutionX, "resolutionX");
    CheckResolution(resolutionZ, "resolutionZ");
    if (heights.size() != static_cast<std::size_t>(resolutionX) * static_cast<std::size_t>(resolutionZ))
        throw std::invalid_argument(
            "TerrainCollider: heights holds " + std::to_string(heights.size()) +
            " samples, expected resolutionX * resolutionZ = " + std::to_string(resolutionX * resolutionZ));
    CheckHeights(heights);
    CheckSize(size);
    _resolutionX = resolutionX;
    _resolutionZ = resolutionZ;
    _heights = std::move(heights);
    _size = size;
    Invalidate();
}

// The sample count may disagree with the new resolution until the other fields are set;
// consistent() keeps readers away from the samples meanwhile.
void TerrainCollider::SetResolutionX(int value) {
    if (value < 2)
        throw std::invalid_argument("TerrainCollider: resolutionX must be at least 2, got " +
                                    std::to_string(value));
    _resolutionX = value;
    Invalidate();
}

void TerrainCollider::SetResolutionZ(int value) {
    if (value < 2)
        throw std::invalid_argument("TerrainCollider: resolutionZ must be at least 2, got " +
                                    std::to_string(value));
    _resolutionZ = value;
    Invalidate();
}

void TerrainCollider::SetHeightSamples(std::vector<float> heights) {
    for (float h : heights)
        if (!std::isfinite(h))
            throw std::invalid_argument("TerrainCollider: heights holds a value that is not finite");
    _heights = std::move(heights);
    Invalidate();
}

void TerrainCollider::SetSize(const Vector3& value) {
    if (!Finite(value) || value.x <= 0.0f || value.y < 0.0f || value.z <= 0.0f)
        throw std::invalid_argument("TerrainCollider: size must be finite and positive, got " +
                                    value.ToString());
    _size = value;
    Invalidate();
}

// Gate for each method that reads the samples by grid position or range. Resolution 3 by 2 with
// the initial 4 samples fails, as 6 are expected. A pass also means at least 4 samples, so the
// minimum and maximum searches never see an empty list.
bool TerrainCollider::consistent() const {
    return _heights.size() == static_cast<std::size_t>(_resolutionX) * static_cast<std::size_t>(_resolutionZ);
}

float TerrainCollider::SampleHeight(float x, float z) const {
    if (!consistent()) return 0.0f;
    // Converts metres to grid units: with size.x 10 and 5 samples, x = 5 gives 2, the middle
    // sample.
    const float fx = x / _size.x * static_cast<float>(_resolutionX - 1);
    const float fz = z / _size.z * static_cast<float>(_resolutionZ - 1);
    // The lower bounds are written as negated comparisons so that NaN is caught too and gives 0.
    if (!(fx >= 0.0f) || !(fz >= 0.0f) || fx > static_cast<float>(_resolutionX - 1) ||
        fz > static_cast<float>(_resolutionZ - 1))
        return 0.0f;
    // On the far edge the cell index is held back by one, so ix + 1 stays inside the row. With 5
    // samples and fx = 4, ix is 3 and tx is 1, which reads the last sample exactly.
    const int ix = std::min(static_cast<int>(fx), _resolutionX - 2);
    const int iz = std::min(static_cast<int>(fz), _resolutionZ - 2);
    const float tx = fx - static_cast<float>(ix);
    const float tz = fz - static_cast<float>(iz);
    auto at = [this](int i, int k) { return _heights[static_cast<std::size_t>(k * _resolutionX + i)]; };
    // Blends along x on two neighbouring rows, then between the rows along z. Rows (0, 1) and (1,
    // 1) with tx = tz = 0.5 give a = 0.5 and b = 1, so 0.75 times size.y.
    const float a = at(ix, iz) + (at(ix + 1, iz) - at(ix, iz)) * tx;
    const float b = at(ix, iz + 1) + (at(ix + 1, iz + 1) - at(ix, iz + 1)) * tx;
    return (a + (b - a) * tz) * _size.y;
}

Vector3 TerrainCollider::shapeOffset() const {
    // Bullet centres a height field on the middle of its box.
    if (!consistent()) return Vector3::zero;
    // Uses the middle of the actual height range, not half of size.y, to match the bounds
    // BuildShape passes to Bullet. Samples from 0.2 to 0.6 with size.y 10 give an offset of 4.
    const auto [lo, hi] = std::minmax_element(_heights.begin(), _heights.end());
    return {_size.x * 0.5f, (*lo + *hi) * 0.5f * _size.y, _size.z * 0.5f};
}

std::unique_ptr<btCollisionShape> TerrainCollider::BuildShape(const Vector3& scale, bool) {
    if (!consistent()) {
        Debug::LogErrorFormat("TerrainCollider on {}: heights holds {} samples, expected {} x {}; no shape",
                              name(), _heights.size(), _resolutionX, _resolutionZ);
        return nullptr;
    }
    // Bullet's height field keeps a pointer to the samples, so they live in a member and not in a
    // local.
    _scaledHeights.resize(_heights.size());
    for (std::size_t i = 0; i < _heights.size(); ++i)
        _scaledHeights[i] = _heights[i] * _size.y;
    const auto [lo, hi] = std::minmax_element(_scaledHeights.begin(), _scaledHeights.end());
    // The bounds are the scaled minimum and maximum, 1 makes y the up axis, and false keeps the
    // default diagonal in each cell.
    auto shape = std::make_unique<btHeightfieldTerrainShape>(_resolutionX, _resolutionZ,
                                                             _scaledHeights.data(), *lo, *hi, 1, false);
    const Vector3 s = Abs(scale);
    // Bullet places samples one unit apart, so x and z are stretched to the cell width: size.x 100
    // with 51 samples gives 2. The y factor is the object's scale alone, because size.y is already
    // in the samples.
    shape->setLocalScaling(btVector3(_size.x / static_cast<float>(_resolutionX - 1) * s.x, s.y,
                                     _size.z / static_cast<float>(_resolutionZ - 1) * s.z));
    return shape;
}

} // namespace Engine

namespace {
namespace R = Engine::Reflect;
using namespace Engine;

// Properties are bound to the setters, so a value written through reflection gets the same checks
// and the same Invalidate call as one set from code.
ENGINE_DECLARE(ShapeColliders) {
    DeclareComponent<BoxCollider>("Engine.BoxCollider")
        .Base<Collider>()
        .Property<&BoxCollider::center, &BoxCollider::SetCenter>("center")
        .Authored()
        .Property<&BoxCollider::size, &BoxCollider::SetSize>("size")
        .Authored();
    DeclareComponent<SphereCollider>("Engine.SphereCollider")
        .Base<Collider>()
        .Property<&SphereCollider::center, &SphereCollider::SetCenter>("center")
        .Authored()
        .Property<&SphereCollider::radius, &SphereCollider::SetRadius>("radius")
        .Authored();
    DeclareComponent<CapsuleCollider>("Engine.CapsuleCollider")
        .Base<Collider>()
        .Property<&CapsuleCollider::center, &CapsuleCollider::SetCenter>("center")
        .Authored()
        .Property<&CapsuleCollider::radius, &CapsuleCollider::SetRadius>("radius")
        .Authored()
        .Property<&CapsuleCollider::height, &CapsuleCollider::SetHeight>("height")
        .Authored()
        .Property<&CapsuleCollider::direction, &CapsuleCollider::SetDirection>("direction")
        .Authored();
    // Content gives the triangles as two lists; the mesh is checked once both are in.
    DeclareComponent<MeshCollider>("Engine.MeshCollider")
        .Base<Collider>()
        .Property<&MeshCollider::convex, &MeshCollider::SetConvex>("convex")
        .Authored()
        .Property<&MeshCollider::vertices, &MeshCollider::SetVertices>("vertices")
        .Authored()
        .Property<&MeshCollider::triangles, &MeshCollider::SetTriangles>("triangles")
        .Authored()
        .Method<&MeshCollider::SetMesh>("SetMesh", {"vertices", "triangles"});
    // The heights property uses the setter that does not compare counts, so fields can be loaded
    // in any order; the SetHeights method takes all four and checks them together.
    DeclareComponent<TerrainCollider>("Engine.TerrainCollider")
        .Base<Collider>()
        .Property<&TerrainCollider::resolutionX, &TerrainCollider::SetResolutionX>("resolutionX")
        .Authored()
        .Property<&TerrainCollider::resolutionZ, &TerrainCollider::SetResolutionZ>("resolutionZ")
        .Authored()
        .Property<&TerrainCollider::heights, &TerrainCollider::SetHeightSamples>("heights")
        .Authored()
        .Property<&TerrainCollider::size, &TerrainCollider::SetSize>("size")
        .Authored()
        .Method<&TerrainCollider::SetHeights>("SetHeights", {"resolutionX", "resolutionZ", "heights", "size"})
        .Method<&TerrainCollider::SampleHeight>("SampleHeight", {"x", "z"});
}

} // namespace
