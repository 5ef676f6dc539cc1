/*
 * Keeps a list of the enabled obstacles and works out the world-space volume that each one takes
 * from the navigation mesh. OnEnable adds an obstacle to the list; OnDisable or the destructor
 * takes it off. The shape setters and Update lead to Changed, which records the pose and raises a
 * shared version counter. A reader can compare that counter with the value it last saw, then ask
 * the obstacles in Enabled for their CarveVolume.
 */
#include "engine/nav/NavMeshObstacle.h"
#include "engine/nav/NavArgument.h"
#include "engine/scene/Transform.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace Engine {

namespace {

std::vector<NavMeshObstacle*>& Registry() {
    static std::vector<NavMeshObstacle*> enabled;
    return enabled;
}

// Shared by all obstacles and unsigned, so it can wrap to zero: compare it with a remembered value
// for inequality, not for order.
std::uint32_t s_carveVersion = 0;

float NonNegative(float value, const char* property) {
    return NonNegativeArgument(value, "NavMeshObstacle", property);
}

// Positive when o, a, b turn counter-clockwise with x to the right and z up, zero when they lie on
// one line.
float Cross(const Vector3& o, const Vector3& a, const Vector3& b) {
    return (a.x - o.x) * (b.z - o.z) - (a.z - o.z) * (b.x - o.x);
}

// The convex hull of `count` points in x and z (monotone chain); returns the number of hull points.
int Hull(Vector3* points, int count, Vector3* hull) {
    std::sort(points, points + count,
              [](const Vector3& a, const Vector3& b) { return a.x < b.x || (a.x == b.x && a.z < b.z); });
    int k = 0;
    Vector3 chain[16];
    for (int i = 0; i < count; ++i) {
        // Popping on zero also drops duplicate and collinear points, so an unrotated box, whose
        // eight corners fall on four points, gives a hull of 4.
        while (k >= 2 && Cross(chain[k - 2], chain[k - 1], points[i]) <= 0)
            --k;
        chain[k++] = points[i];
    }
    for (int i = count - 2, lower = k + 1; i >= 0; --i) {
        while (k >= lower && Cross(chain[k - 2], chain[k - 1], points[i]) <= 0)
            --k;
        chain[k++] = points[i];
    }
    // The chain ends on its starting point again, hence k - 1.
    const int size = std::min(k - 1, 8);
    std::copy_n(chain, std::max(size, 0), hull);
    return std::max(size, 0);
}

} // namespace

NavMeshObstacle::~NavMeshObstacle() {
    Unregister();
}

void NavMeshObstacle::SetShape(NavMeshObstacleShape value) {
    _shape = value;
    Changed();
}

void NavMeshObstacle::SetCenter(const Vector3& value) {
    _center = value;
    Changed();
}

// All three components are checked before the store, so a throw leaves the old size in place.
void NavMeshObstacle::SetSize(const Vector3& value) {
    NonNegative(value.x, "size.x");
    NonNegative(value.y, "size.y");
    NonNegative(value.z, "size.z");
    _size = value;
    Changed();
}

void NavMeshObstacle::SetRadius(float value) {
    _radius = NonNegative(value, "radius");
    Changed();
}

void NavMeshObstacle::SetHeight(float value) {
    _height = NonNegative(value, "height");
    Changed();
}

void NavMeshObstacle::SetCarvingMoveThreshold(float value) {
    _carvingMoveThreshold = NonNegative(value, "carvingMoveThreshold");
}

NavMeshCarveVolume NavMeshObstacle::CarveVolume() const {
    NavMeshCarveVolume volume;
    const Transform* t = transform();
    if (_shape == NavMeshObstacleShape::Capsule) {
        // Upright whatever the object's rotation, scaled by the object's scale.
        const Vector3 scale = t->lossyScale();
        volume.cylinder = true;
        volume.radius = _radius * std::max(std::fabs(scale.x), std::fabs(scale.z));
        // With radius 0.5, height 2 and scale (3, 1, 1), the radius becomes 1.5 and the height 3,
        // since it may not be less than the diameter.
        volume.height = std::max(_height * std::fabs(scale.y), 2.0f * volume.radius);
        volume.base = t->TransformPoint(_center) - Vector3(0, volume.height * 0.5f, 0);
        return volume;
    }
    const Vector3 half = _size * 0.5f;
    Vector3 corners[8];
    volume.minY = INFINITY;
    volume.maxY = -INFINITY;
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i choose the side in x, y and z: 5 gives +x, -y, +z.
        const Vector3 local(_center.x + ((i & 1) ? half.x : -half.x),
                            _center.y + ((i & 2) ? half.y : -half.y),
                            _center.z + ((i & 4) ? half.z : -half.z));
        corners[i] = t->TransformPoint(local);
        volume.minY = std::min(volume.minY, corners[i].y);
        volume.maxY = std::max(volume.maxY, corners[i].y);
    }
    volume.footprintCount = Hull(corners, 8, volume.footprint);
    return volume;
}

const std::vector<NavMeshObstacle*>& NavMeshObstacle::Enabled() {
    return Registry();
}

std::uint32_t NavMeshObstacle::carveVersion() {
    return s_carveVersion;
}

void NavMeshObstacle::OnEnable() {
    if (!_registered) {
        Registry().push_back(this);
        _registered = true;
    }
    // Has to follow the registration, or Changed would return without storing the pose.
    Changed();
}

void NavMeshObstacle::OnDisable() {
    Unregister();
}

// The flag lets both OnDisable and the destructor call this while the version rises only once.
void NavMeshObstacle::Unregister() {
    if (!_registered) return;
    auto& registry = Registry();
    registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
    _registered = false;
    ++s_carveVersion;
}

void NavMeshObstacle::Update() {
    const Transform* t = transform();
    // Measured from the pose stored by Changed, not from the last frame, so slow drift adds up:
    // 0.04 a frame passes a threshold of 0.1 on the third.
    if (Vector3::Distance(t->position(), _carvedPosition) > _carvingMoveThreshold ||
        Quaternion::Angle(t->rotation(), _carvedRotation) > _carvingMoveThreshold ||
        Vector3::Distance(t->lossyScale(), _carvedScale) > 1e-4f)
        Changed();
}

void NavMeshObstacle::Changed() {
    if (!_registered) return;
    const Transform* t = transform();
    _carvedPosition = t->position();
    _carvedRotation = t->rotation();
    _carvedScale = t->lossyScale();
    ++s_carveVersion;
}

} // namespace Engine
