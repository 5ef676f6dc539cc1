/*
 * Holds a wheel's settings, the drive a script gives it and the results of the physics step. It
 * builds no collision shape: OnEnable adds the wheel to the physics world, a friend class with
 * access to the step results, and OnDisable takes it out again. GetGroundHit and GetWorldPose turn
 * those results into a contact and a pose. A _wheelIndex of 0 or more marks a registered wheel,
 * and removal depends on it.
 */
#include "engine/physics/WheelCollider.h"

#include "engine/physics/PhysicsMath.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"

#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace Engine {

// The original must be a WheelCollider, as the cast is not checked.
void WheelCollider::CopyUnauthored(const Component& original, const ObjectRemap&) {
    // The drive a script set goes with the copy; what the simulation worked out does not.
    const auto& o = static_cast<const WheelCollider&>(original);
    // _wheelIndex stays at -1 in the copy. Sharing it would make the copy's destructor remove a
    // wheel it never added.
    _motorTorque = o._motorTorque;
    _brakeTorque = o._brakeTorque;
    _steerAngle = o._steerAngle;
}

WheelCollider::~WheelCollider() {
    // Handles a wheel destroyed while still registered, which would leave the world with a
    // dangling pointer. The index test skips wheels that were never enabled and have no entry to
    // remove.
    if (_wheelIndex >= 0) _world->RemoveWheel(this);
}

void WheelCollider::SetRadius(float value) {
    // With true as the last argument zero is refused as well. The setters here do not call
    // Invalidate, since there is no shape to rebuild.
    CheckNumber(value, "WheelCollider", "radius", true);
    _radius = value;
}

void WheelCollider::SetSuspensionDistance(float value) {
    CheckNumber(value, "WheelCollider", "suspensionDistance", false);
    _suspensionDistance = value;
}

void WheelCollider::SetSuspensionSpring(const JointSpring& value) {
    CheckNumber(value.spring, "WheelCollider", "suspensionSpring.spring", false);
    CheckNumber(value.damper, "WheelCollider", "suspensionSpring.damper", false);
    // The negated range test also refuses NaN. The spring is stored only after all three fields
    // have passed, so a throw keeps the old one whole.
    if (!(value.targetPosition >= 0.0f && value.targetPosition <= 1.0f))
        throw std::invalid_argument(
            "WheelCollider: suspensionSpring.targetPosition must lie in [0, 1], got " +
            std::to_string(value.targetPosition));
    _spring = value;
}

void WheelCollider::SetMass(float value) {
    CheckNumber(value, "WheelCollider", "mass", true);
    _mass = value;
}

void WheelCollider::SetWheelDampingRate(float value) {
    CheckNumber(value, "WheelCollider", "wheelDampingRate", false);
    _dampingRate = value;
}

void WheelCollider::SetMotorTorque(float value) {
    // Either sign is accepted, so the wheel can be driven both ways; the brake torque below must
    // not be negative.
    if (!std::isfinite(value)) throw std::invalid_argument("WheelCollider: motorTorque must be finite");
    _motorTorque = value;
    // A parked body sleeps; a wheel told to drive wakes it.
    if (value != 0.0f) WakeBody();
}

// Unlike the motor torque, this does not wake the body: one that is asleep has no motion to brake.
void WheelCollider::SetBrakeTorque(float value) {
    CheckNumber(value, "WheelCollider", "brakeTorque", false);
    _brakeTorque = value;
}

void WheelCollider::WakeBody() {
    // Without an object there is no hierarchy to search. The torque stays stored in that case, as
    // it does when no body is found.
    if (!gameObject()) return;
    if (auto* body = GetComponentInParent<Rigidbody>()) body->WakeUp();
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const {
    // _hit is not cleared when contact ends or the wheel is disabled, so this test is what keeps
    // an old contact from being handed out.
    if (!_grounded || _wheelIndex < 0) {
        hit = WheelHit();
        return false;
    }
    hit = _hit;
    return true;
}

void WheelCollider::GetWorldPose(Vector3& position, Quaternion& rotation) const {
    const Transform* t = transform();
    const Vector3 up = t->up();
    // Outside the world there is no simulated length, so the wheel is shown hanging at its full
    // suspension distance.
    const float length = _wheelIndex >= 0 ? _suspensionLength : _suspensionDistance;
    // The object's scale affects _center but not the length, which is subtracted in world space.
    // From a height of 1 with up along y and a length of 0.3, the wheel centre is at 0.7.
    position = t->TransformPoint(_center) - up * length;
    // Read from right to left: spin about the wheel's own x axis, then the object's rotation, then
    // steering about the world-space up. Spin has to come first so that the axle turns with the
    // steering.
    rotation = Quaternion::AngleAxis(_steerAngle, up) * t->rotation() *
               Quaternion::AngleAxis(_spinAngle, Vector3::right);
}

void WheelCollider::OnEnable() {
    PhysicsWorld::For(*this).AddWheel(this);
}

void WheelCollider::OnDisable() {
    if (_wheelIndex >= 0) _world->RemoveWheel(this);
    // Nothing updates the wheel after removal, so isGrounded would otherwise keep its last answer.
    _grounded = false;
    // No real length is negative, so -1 stands for having no previous step, as in a new wheel. A
    // length from before the wheel was disabled must not be taken for the last step's.
    _lastSuspensionLength = -1.0f;
}

std::unique_ptr<btCollisionShape> WheelCollider::BuildShape(const Vector3&, bool) {
    return nullptr; // a wheel is a ray, not a shape
}

} // namespace Engine

namespace {
namespace R = Engine::Reflect;
using namespace Engine;

ENGINE_DECLARE(WheelCollider) {
    // The fields of these structs are bound directly and carry no checks; a JointSpring is
    // validated only when the whole value goes through SetSuspensionSpring.
    R::Value<JointSpring>("Engine.JointSpring")
        .Constructor<>()
        .Field<&JointSpring::spring>("spring")
        .Field<&JointSpring::damper>("damper")
        .Field<&JointSpring::targetPosition>("targetPosition");
    R::Value<WheelFrictionCurve>("Engine.WheelFrictionCurve")
        .Constructor<>()
        .Field<&WheelFrictionCurve::extremumSlip>("extremumSlip")
        .Field<&WheelFrictionCurve::extremumValue>("extremumValue")
        .Field<&WheelFrictionCurve::asymptoteSlip>("asymptoteSlip")
        .Field<&WheelFrictionCurve::asymptoteValue>("asymptoteValue")
        .Field<&WheelFrictionCurve::stiffness>("stiffness");
    R::Value<WheelHit>("Engine.WheelHit")
        .Constructor<>()
        .Field<&WheelHit::collider>("collider")
        .Field<&WheelHit::point>("point")
        .Field<&WheelHit::normal>("normal")
        .Field<&WheelHit::forwardDir>("forwardDir")
        .Field<&WheelHit::sidewaysDir>("sidewaysDir")
        .Field<&WheelHit::force>("force")
        .Field<&WheelHit::forwardSlip>("forwardSlip")
        .Field<&WheelHit::sidewaysSlip>("sidewaysSlip");
    // Motor torque, brake torque and steer angle are not marked Authored, which is why
    // CopyUnauthored carries them over by hand. A new script-driven property of that kind needs a
    // line there too. Those bound without a setter, such as rpm, are step results and read-only.
    DeclareComponent<WheelCollider>("Engine.WheelCollider")
        .Base<Collider>()
        .Property<&WheelCollider::center, &WheelCollider::SetCenter>("center")
        .Authored()
        .Property<&WheelCollider::radius, &WheelCollider::SetRadius>("radius")
        .Authored()
        .Property<&WheelCollider::suspensionDistance, &WheelCollider::SetSuspensionDistance>(
            "suspensionDistance")
        .Authored()
        .Property<&WheelCollider::suspensionSpring, &WheelCollider::SetSuspensionSpring>("suspensionSpring")
        .Authored()
        .Property<&WheelCollider::mass, &WheelCollider::SetMass>("mass")
        .Authored()
        .Property<&WheelCollider::wheelDampingRate, &WheelCollider::SetWheelDampingRate>("wheelDampingRate")
        .Authored()
        .Property<&WheelCollider::forceAppPointDistance, &WheelCollider::SetForceAppPointDistance>(
            "forceAppPointDistance")
        .Authored()
        .Property<&WheelCollider::forwardFriction, &WheelCollider::SetForwardFriction>("forwardFriction")
        .Authored()
        .Property<&WheelCollider::sidewaysFriction, &WheelCollider::SetSidewaysFriction>("sidewaysFriction")
        .Authored()
        .Property<&WheelCollider::motorTorque, &WheelCollider::SetMotorTorque>("motorTorque")
        .Property<&WheelCollider::brakeTorque, &WheelCollider::SetBrakeTorque>("brakeTorque")
        .Property<&WheelCollider::steerAngle, &WheelCollider::SetSteerAngle>("steerAngle")
        .Property<&WheelCollider::rpm>("rpm")
        .Property<&WheelCollider::isGrounded>("isGrounded")
        .Property<&WheelCollider::sprungMass>("sprungMass")
        .Method<&WheelCollider::GetGroundHit>("GetGroundHit")
        .Method<&WheelCollider::GetWorldPose>("GetWorldPose");
}

} // namespace
