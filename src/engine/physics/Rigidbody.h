#pragma once

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/scene/Component.h"

namespace Engine {

class PhysicsWorld;

namespace detail {
struct BodyNode;
}

// A moving body: the colliders on its object and below (down to another body) are its shape. Dynamic
// bodies are moved by the world and write their pose to the transform after each step; kinematic ones
// follow their transform or MovePosition and MoveRotation and push dynamic ones. Velocities are in
// metres and radians per second, world space.
class Rigidbody : public Component {
public:
    Rigidbody() = default;
    ~Rigidbody() override;

    float mass() const { return _mass; }
    // Throws std::invalid_argument naming the mass unless it is positive and finite.
    void SetMass(float value);
    // Linear drag: each step the velocity is divided by (1 + drag * step).
    float drag() const { return _drag; }
    void SetDrag(float value);
    float angularDrag() const { return _angularDrag; }
    void SetAngularDrag(float value);
    bool isKinematic() const { return _isKinematic; }
    void SetIsKinematic(bool value);
    bool useGravity() const { return _useGravity; }
    void SetUseGravity(bool value);
    // Radians per second; faster spins are slowed to it each step.
    float maxAngularVelocity() const { return _maxAngularVelocity; }
    void SetMaxAngularVelocity(float value);

    Vector3 velocity() const;
    void SetVelocity(const Vector3& value);
    Vector3 angularVelocity() const;
    void SetAngularVelocity(const Vector3& value);
    // Velocity of the body at a world point, rotation included.
    Vector3 GetPointVelocity(const Vector3& worldPoint) const;

    // In the object's space. Computed from the colliders unless set; ResetCenterOfMass goes back to that.
    Vector3 centerOfMass() const;
    void SetCenterOfMass(const Vector3& value);
    void ResetCenterOfMass();
    Vector3 worldCenterOfMass() const;

    // The object's pose as the body holds it. The setters teleport the body at once.
    Vector3 position() const;
    void SetPosition(const Vector3& value);
    Quaternion rotation() const;
    void SetRotation(const Quaternion& value);
    // Kinematic: reach the pose during the next step, pushing what is in the way. Dynamic: take the pose
    // at the next step, keeping the velocities.
    void MovePosition(const Vector3& position);
    void MoveRotation(const Quaternion& rotation);

    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    // At a world point: also turns the body about its centre of mass.
    void AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode = ForceMode::Force);

    bool IsSleeping() const;
    void Sleep();
    void WakeUp();

    void OnEnable() override;
    void OnDisable() override;
    void CopyUnauthored(const Component& original, const ObjectRemap& remap) override;

private:
    friend class PhysicsWorld;
    void Changed(); // a property the world copies into the body changed

    float _mass = 1.0f;
    float _drag = 0.0f;
    float _angularDrag = 0.05f;
    float _maxAngularVelocity = 7.0f;
    bool _isKinematic = false;
    bool _useGravity = true;
    bool _autoCenterOfMass = true;
    Vector3 _centerOfMass;
    Vector3 _velocity; // kept while the body is not in the world
    Vector3 _angularVelocity;
    detail::BodyNode* _node = nullptr; // owned by the physics world while registered
    PhysicsWorld* _world = nullptr;    // the one it is registered with
};

} // namespace Engine
