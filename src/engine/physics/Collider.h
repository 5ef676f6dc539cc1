#pragma once

#include "engine/math/Bounds.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Component.h"

#include <memory>

class btCollisionShape;

namespace Engine {

class PhysicsWorld;
class Rigidbody;
namespace detail {
struct ColliderNode;
}

// A shape that takes part in contacts and queries. It belongs to the nearest enabled rigid body on its
// object or above it; without one it is static. A trigger reports overlaps instead of pushing.
class Collider : public Component {
public:
    Collider() = default;
    ~Collider() override;

    bool enabled() const { return _enabled; }
    void SetEnabled(bool value);
    bool isTrigger() const { return _isTrigger; }
    void SetIsTrigger(bool value);

    // The body it moves with, or null when static or not in the world.
    Rigidbody* attachedRigidbody() const;
    // World-space box around the shape as the world last placed it; empty at the object's position when
    // the collider is not in the world.
    Bounds bounds() const;

    void OnEnable() override;
    void OnDisable() override;

protected:
    bool enabledSelf() const override { return _enabled; }
    // The shape in the collider's own space (centre applied by the caller), with the object's lossy scale
    // applied (`onBody`: it moves with a rigid body); null when the collider has no shape of its own.
    virtual std::unique_ptr<btCollisionShape> BuildShape(const Vector3& scale, bool onBody) = 0;
    // Offset of the shape from the object's origin, in the object's space (unscaled).
    virtual Vector3 shapeOffset() const { return Vector3::zero; }
    // An authored field changed: the world rebuilds the shape before the next step or query.
    void Invalidate();

    PhysicsWorld* _world = nullptr; // the one it is registered with (as a shape or a wheel)

private:
    friend class PhysicsWorld;
    bool _enabled = true;
    bool _isTrigger = false;
    detail::ColliderNode* _node = nullptr; // owned by the physics world while registered
};

} // namespace Engine
