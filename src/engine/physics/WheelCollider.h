#pragma once

#include "engine/math/Quaternion.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsTypes.h"

namespace Engine {

// Where a wheel touches the ground this step.
struct WheelHit {
    Ref<Collider> collider;
    Vector3 point;
    Vector3 normal;
    Vector3 forwardDir;
    Vector3 sidewaysDir;
    float force = 0.0f; // suspension force, newtons
    float forwardSlip = 0.0f;
    float sidewaysSlip = 0.0f;
};

// A wheel as a ray-cast suspension on the rigid body above it. Each step the suspension ray runs from the
// wheel's top (centre, raised by the suspension distance) down the object's -up; when it meets the ground
// the spring and damper push the body at the contact, the motor and brake drive along the wheel's forward
// and the tyre grip holds the body sideways. Torques are newton-metres; rpm is the wheel's spin.
class WheelCollider : public Collider {
public:
    WheelCollider() = default;
    ~WheelCollider() override;

    const Vector3& center() const { return _center; }
    void SetCenter(const Vector3& value) { _center = value; }
    float radius() const { return _radius; }
    // Throws std::invalid_argument naming the radius unless it is positive and finite.
    void SetRadius(float value);
    float suspensionDistance() const { return _suspensionDistance; }
    void SetSuspensionDistance(float value);
    const JointSpring& suspensionSpring() const { return _spring; }
    void SetSuspensionSpring(const JointSpring& value);
    float mass() const { return _mass; }
    void SetMass(float value);
    float wheelDampingRate() const { return _dampingRate; }
    void SetWheelDampingRate(float value);
    float forceAppPointDistance() const { return _forceAppPointDistance; }
    void SetForceAppPointDistance(float value) { _forceAppPointDistance = value; }
    const WheelFrictionCurve& forwardFriction() const { return _forwardFriction; }
    void SetForwardFriction(const WheelFrictionCurve& value) { _forwardFriction = value; }
    const WheelFrictionCurve& sidewaysFriction() const { return _sidewaysFriction; }
    void SetSidewaysFriction(const WheelFrictionCurve& value) { _sidewaysFriction = value; }

    float motorTorque() const { return _motorTorque; }
    void SetMotorTorque(float value);
    float brakeTorque() const { return _brakeTorque; }
    void SetBrakeTorque(float value);
    // Degrees about the object's up, positive to the right.
    float steerAngle() const { return _steerAngle; }
    void SetSteerAngle(float value) { _steerAngle = value; }

    float rpm() const { return _rpm; }
    bool isGrounded() const { return _grounded; }
    // The mass the suspension carried in the last step.
    float sprungMass() const { return _sprungMass; }
    // False, leaving `hit` cleared, when the wheel is in the air.
    bool GetGroundHit(WheelHit& hit) const;
    // The wheel's centre on its suspension and its rotation (steer and spin included).
    void GetWorldPose(Vector3& position, Quaternion& rotation) const;

    void OnEnable() override;
    void OnDisable() override;
    void CopyUnauthored(const Component& original, const ObjectRemap& remap) override;

protected:
    std::unique_ptr<btCollisionShape> BuildShape(const Vector3& scale, bool onBody) override;

private:
    friend class PhysicsWorld;
    void WakeBody();

    Vector3 _center;
    float _radius = 0.5f;
    float _suspensionDistance = 0.3f;
    JointSpring _spring{35000.0f, 4500.0f, 0.5f};
    float _mass = 20.0f;
    float _dampingRate = 0.25f;
    float _forceAppPointDistance = 0.0f;
    WheelFrictionCurve _forwardFriction{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
    WheelFrictionCurve _sidewaysFriction{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
    float _motorTorque = 0.0f;
    float _brakeTorque = 0.0f;
    float _steerAngle = 0.0f;

    // Step results.
    float _rpm = 0.0f;
    float _omega = 0.0f; // spin, radians per second
    float _spinAngle = 0.0f;
    bool _grounded = false;
    float _sprungMass = 0.0f;
    float _suspensionLength = 0.0f; // top to wheel centre
    float _lastSuspensionLength = -1.0f;
    WheelHit _hit;
    int _wheelIndex = -1; // in the world's wheel list
};

} // namespace Engine
