#pragma once

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Behaviour.h"

#include <cstdint>
#include <vector>

namespace Engine {

enum class NavMeshObstacleShape { Capsule = 0, Box = 1 };

// The space an obstacle takes out of the mesh, in world space.
struct NavMeshCarveVolume {
    bool cylinder = false;
    // Box: the footprint (a convex polygon in x and z) and its height range.
    Vector3 footprint[8];
    int footprintCount = 0;
    float minY = 0.0f;
    float maxY = 0.0f;
    // Cylinder: the centre of its base, radius and height.
    Vector3 base;
    float radius = 0.0f;
    float height = 0.0f;
};

// Cuts its volume out of the navigation mesh while enabled, so paths go around it. The mesh is rebuilt when
// an obstacle is enabled, disabled, changed, or has moved or turned by more than carvingMoveThreshold
// (metres, or degrees for turns) since it was last cut out.
class NavMeshObstacle : public Behaviour {
public:
    NavMeshObstacle() = default;
    ~NavMeshObstacle() override;

    NavMeshObstacleShape shape() const { return _shape; }
    void SetShape(NavMeshObstacleShape value);
    // In the object's local space.
    const Vector3& center() const { return _center; }
    void SetCenter(const Vector3& value);
    // Box: the size in local space. Throws std::invalid_argument for a negative component.
    const Vector3& size() const { return _size; }
    void SetSize(const Vector3& value);
    // Capsule: radius and height in local space. Throw std::invalid_argument when negative.
    float radius() const { return _radius; }
    void SetRadius(float value);
    float height() const { return _height; }
    void SetHeight(float value);
    float carvingMoveThreshold() const { return _carvingMoveThreshold; }
    void SetCarvingMoveThreshold(float value);

    NavMeshCarveVolume CarveVolume() const;

    // The enabled obstacles, and a number that changes whenever the space they cut out changes.
    static const std::vector<NavMeshObstacle*>& Enabled();
    static std::uint32_t carveVersion();

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void Changed();
    void Unregister();

    NavMeshObstacleShape _shape = NavMeshObstacleShape::Box;
    Vector3 _center;
    Vector3 _size = Vector3::one;
    float _radius = 0.5f;
    float _height = 2.0f;
    float _carvingMoveThreshold = 0.1f;
    bool _registered = false;
    Vector3 _carvedPosition;
    Quaternion _carvedRotation;
    Vector3 _carvedScale;
};

} // namespace Engine
