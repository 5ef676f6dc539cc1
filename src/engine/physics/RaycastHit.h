#pragma once

#include "engine/core/Ref.h"
#include "engine/math/Vector3.h"

namespace Engine {

class Collider;
class Rigidbody;
class Transform;

// One hit of a physics query. An empty record has no collider. The rigid body and the transform follow
// the owner rule: the collider's rigid body and its object, else the collider's own object.
class RaycastHit {
public:
    RaycastHit() = default;
    RaycastHit(Collider* collider, const Vector3& point, const Vector3& normal, float distance);

    Collider* collider() const { return _collider.get(); }
    // The body the collider is attached to, or null.
    Rigidbody* rigidbody() const;
    // The body's transform when there is a body, else the collider's own.
    Transform* transform() const;

    const Vector3& point() const { return _point; }
    void SetPoint(const Vector3& value) { _point = value; }
    const Vector3& normal() const { return _normal; }
    void SetNormal(const Vector3& value) { _normal = value; }
    float distance() const { return _distance; }
    void SetDistance(float value) { _distance = value; }

    // Back to the empty record.
    void Clear() { *this = RaycastHit(); }

private:
    Ref<Collider> _collider;
    Vector3 _point;
    Vector3 _normal;
    float _distance = 0.0f;
};

} // namespace Engine
