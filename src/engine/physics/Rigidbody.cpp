/*
 * Gives game code a rigid body that can be used with or without a Bullet body behind it. While the
 * component is in a physics world, velocities, poses and forces go to the live btRigidBody;
 * otherwise velocities fall back to stored fields, poses to the transform, and forces are dropped.
 * OnEnable joins the world and OnDisable leaves it, and several setters report to it through
 * Changed. Push and Twist turn the force modes into Bullet forces and impulses. The declaration at
 * the end exposes the class to reflection.
 */
#include "engine/physics/Rigidbody.h"

#include "engine/physics/PhysicsMath.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace Engine {

// Both fields are written directly, since SetCenterOfMass would clear the flag again. This has to
// run after the authored properties are copied, or their setter would undo it.
void Rigidbody::CopyUnauthored(const Component& original, const ObjectRemap&) {
    // Copying centerOfMass set it by hand; a body whose centre follows its colliders keeps doing so.
    const auto& o = static_cast<const Rigidbody&>(original);
    _autoCenterOfMass = o._autoCenterOfMass;
    _centerOfMass = o._centerOfMass;
}

// Covers a component destroyed while still registered with its world.
Rigidbody::~Rigidbody() {
    if (_node) _world->RemoveBody(this);
}

void Rigidbody::OnEnable() {
    PhysicsWorld::For(*this).AddBody(this);
}

void Rigidbody::OnDisable() {
    if (_node) _world->RemoveBody(this);
}

// Outside a world there is nothing to update, so the setters then only store their value.
void Rigidbody::Changed() {
    if (_node) _world->UpdateBody(this);
}

void Rigidbody::SetMass(float value) {
    CheckNumber(value, "Rigidbody", "mass", true);
    _mass = value;
    Changed();
}

// Only stored: unlike mass, drag does not go through Changed, so a live body gets no UpdateBody
// call here.
void Rigidbody::SetDrag(float value) {
    CheckNumber(value, "Rigidbody", "drag", false);
    _drag = value;
}

void Rigidbody::SetAngularDrag(float value) {
    CheckNumber(value, "Rigidbody", "angularDrag", false);
    _angularDrag = value;
}

void Rigidbody::SetIsKinematic(bool value) {
    if (_isKinematic == value) return;
    _isKinematic = value;
    Changed();
}

void Rigidbody::SetUseGravity(bool value) {
    if (_useGravity == value) return;
    _useGravity = value;
    Changed();
}

void Rigidbody::SetMaxAngularVelocity(float value) {
    CheckNumber(value, "Rigidbody", "maxAngularVelocity", false);
    _maxAngularVelocity = value;
}

Vector3 Rigidbody::velocity() const {
    const btRigidBody* rb = PhysicsWorld::BodyOf(this);
    return rb ? FromBt(rb->getLinearVelocity()) : _velocity;
}

// A kinematic body in a world ignores the value, while outside a world it is stored whatever the
// kind. Bullet does not integrate a sleeping body, so it is woken for the new velocity to move it.
void Rigidbody::SetVelocity(const Vector3& value) {
    if (btRigidBody* rb = PhysicsWorld::BodyOf(this)) {
        if (_isKinematic) return;
        rb->setLinearVelocity(ToBt(value));
        rb->activate(true);
    } else {
        _velocity = value;
    }
}

Vector3 Rigidbody::angularVelocity() const {
    const btRigidBody* rb = PhysicsWorld::BodyOf(this);
    return rb ? FromBt(rb->getAngularVelocity()) : _angularVelocity;
}

void Rigidbody::SetAngularVelocity(const Vector3& value) {
    if (btRigidBody* rb = PhysicsWorld::BodyOf(this)) {
        if (_isKinematic) return;
        rb->setAngularVelocity(ToBt(value));
        rb->activate(true);
    } else {
        _angularVelocity = value;
    }
}

// Adds the spin's share, angular velocity cross the offset from the centre of mass: a body only
// turning at 2 rad/s moves at speed 2 one unit from its axis. Without a Bullet body the point is
// ignored and the stored linear velocity returned.
Vector3 Rigidbody::GetPointVelocity(const Vector3& worldPoint) const {
    const btRigidBody* rb = PhysicsWorld::BodyOf(this);
    if (!rb) return _velocity;
    return FromBt(rb->getVelocityInLocalPoint(ToBt(worldPoint) - rb->getCenterOfMassPosition()));
}

Vector3 Rigidbody::centerOfMass() const {
    return PhysicsWorld::CenterOfMassOf(this);
}

void Rigidbody::SetCenterOfMass(const Vector3& value) {
    _autoCenterOfMass = false;
    _centerOfMass = value;
    Changed();
}

// Leaves _centerOfMass as it was; only the flag changes before the world is told.
void Rigidbody::ResetCenterOfMass() {
    _autoCenterOfMass = true;
    Changed();
}

Vector3 Rigidbody::worldCenterOfMass() const {
    if (const btRigidBody* rb = PhysicsWorld::BodyOf(this)) return FromBt(rb->getCenterOfMassPosition());
    return transform()->TransformPoint(_centerOfMass);
}

Vector3 Rigidbody::position() const {
    if (const btRigidBody* rb = PhysicsWorld::BodyOf(this)) {
        const btTransform& t = rb->getWorldTransform();
        // Bullet's origin is the centre of mass, so the rotated offset is taken off to get the
        // object's position. Origin (0, 5, 0) and centre (0, 1, 0) give (0, 4, 0) unrotated, but
        // (0, 6, 0) when turned upside down.
        return FromBt(t.getOrigin() - t.getBasis() * ToBt(centerOfMass()));
    }
    return transform()->position();
}

// Only the position is passed, with null in the rotation's place. In a world this teleports, where
// MovePosition goes through MoveBody instead; outside one both write the transform directly.
void Rigidbody::SetPosition(const Vector3& value) {
    if (_node)
        _world->TeleportBody(this, &value, nullptr);
    else
        transform()->SetPosition(value);
}

Quaternion Rigidbody::rotation() const {
    if (const btRigidBody* rb = PhysicsWorld::BodyOf(this))
        return FromBt(rb->getWorldTransform().getRotation());
    return transform()->rotation();
}

void Rigidbody::SetRotation(const Quaternion& value) {
    if (_node)
        _world->TeleportBody(this, nullptr, &value);
    else
        transform()->SetRotation(value);
}

void Rigidbody::MovePosition(const Vector3& position) {
    if (_node)
        _world->MoveBody(this, &position, nullptr);
    else
        transform()->SetPosition(position);
}

void Rigidbody::MoveRotation(const Quaternion& rotation) {
    if (_node)
        _world->MoveBody(this, nullptr, &rotation);
    else
        transform()->SetRotation(rotation);
}

namespace {

// Forces wait for the step; impulses change the velocity now. Kinematic bodies take none.
void Push(btRigidBody* rb, bool kinematic, float mass, const btVector3& value, ForceMode mode,
          const btVector3* at) {
    if (!rb || kinematic) return;
    btVector3 v = value;
    // Bullet divides by the mass, so the mass-free modes multiply by it first: a velocity change
    // of 3 on mass 2 becomes an impulse of 6, which adds 3.
    if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) v *= mass;
    const bool impulse = mode == ForceMode::Impulse || mode == ForceMode::VelocityChange;
    if (at) {
        const btVector3 rel = *at - rb->getCenterOfMassPosition();
        if (impulse)
            rb->applyImpulse(v, rel);
        else
            rb->applyForce(v, rel);
    } else if (impulse) {
        rb->applyCentralImpulse(v);
    } else {
        rb->applyCentralForce(v);
    }
    // Applying a force or impulse in Bullet does not wake a sleeping body by itself.
    rb->activate(true);
}

void Twist(btRigidBody* rb, bool kinematic, const btVector3& torque, ForceMode mode) {
    if (!rb || kinematic) return;
    btVector3 t = torque;
    // Mass-free modes scale by the inertia about each principal axis.
    if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) {
        // The inertia is diagonal only in the body's own axes, so the vector is turned into them,
        // scaled and turned back. With inverse inertia 0.5, a wanted 3 becomes 6. An inverse of 0
        // marks an axis that cannot turn; it gets 0 instead of a division by zero.
        const btVector3 inv = rb->getInvInertiaDiagLocal();
        const btMatrix3x3& basis = rb->getWorldTransform().getBasis();
        btVector3 local = basis.transpose() * t;
        for (int i = 0; i < 3; ++i)
            local[i] = inv[i] > 0.0f ? local[i] / inv[i] : 0.0f;
        t = basis * local;
    }
    if (mode == ForceMode::Impulse || mode == ForceMode::VelocityChange)
        rb->applyTorqueImpulse(t);
    else
        rb->applyTorque(t);
    rb->activate(true);
}

} // namespace

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
    Push(PhysicsWorld::BodyOf(this), _isKinematic, _mass, ToBt(force), mode, nullptr);
}

// In a world rotation() reads the live body, so the local axes are those of the simulated pose,
// not the transform's.
void Rigidbody::AddRelativeForce(const Vector3& force, ForceMode mode) {
    AddForce(rotation() * force, mode);
}

void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
    Twist(PhysicsWorld::BodyOf(this), _isKinematic, ToBt(torque), mode);
}

void Rigidbody::AddRelativeTorque(const Vector3& torque, ForceMode mode) {
    AddTorque(rotation() * torque, mode);
}

void Rigidbody::AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode) {
    const btVector3 at = ToBt(position);
    Push(PhysicsWorld::BodyOf(this), _isKinematic, _mass, ToBt(force), mode, &at);
}

// False without a Bullet body and for a kinematic one.
bool Rigidbody::IsSleeping() const {
    const btRigidBody* rb = PhysicsWorld::BodyOf(this);
    return rb && !_isKinematic && rb->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::Sleep() {
    if (btRigidBody* rb = PhysicsWorld::BodyOf(this); rb && !_isKinematic) {
        // Clearing the velocities keeps the body from resuming its old motion when it is woken.
        rb->setLinearVelocity(btVector3(0, 0, 0));
        rb->setAngularVelocity(btVector3(0, 0, 0));
        rb->setActivationState(ISLAND_SLEEPING);
    }
}

void Rigidbody::WakeUp() {
    if (btRigidBody* rb = PhysicsWorld::BodyOf(this)) rb->activate(true);
}

} // namespace Engine

namespace {
namespace R = Engine::Reflect;
using namespace Engine;

// The short force overloads are lambdas because a member function pointer carries no default
// arguments, so the mode has to be filled in by a real call. Velocities and poses lack the
// Authored mark, and worldCenterOfMass has no setter. ResetCenterOfMass is exposed because setting
// centerOfMass turns the automatic centre off.
ENGINE_DECLARE(Rigidbody) {
    DeclareComponent<Rigidbody>("Engine.Rigidbody")
        .Base<Component>()
        .Property<&Rigidbody::mass, &Rigidbody::SetMass>("mass")
        .Authored()
        .Property<&Rigidbody::drag, &Rigidbody::SetDrag>("drag")
        .Authored()
        .Property<&Rigidbody::angularDrag, &Rigidbody::SetAngularDrag>("angularDrag")
        .Authored()
        .Property<&Rigidbody::isKinematic, &Rigidbody::SetIsKinematic>("isKinematic")
        .Authored()
        .Property<&Rigidbody::useGravity, &Rigidbody::SetUseGravity>("useGravity")
        .Authored()
        .Property<&Rigidbody::maxAngularVelocity, &Rigidbody::SetMaxAngularVelocity>("maxAngularVelocity")
        .Authored()
        .Property<&Rigidbody::centerOfMass, &Rigidbody::SetCenterOfMass>("centerOfMass")
        .Authored()
        .Property<&Rigidbody::velocity, &Rigidbody::SetVelocity>("velocity")
        .Property<&Rigidbody::angularVelocity, &Rigidbody::SetAngularVelocity>("angularVelocity")
        .Property<&Rigidbody::position, &Rigidbody::SetPosition>("position")
        .Property<&Rigidbody::rotation, &Rigidbody::SetRotation>("rotation")
        .Property<&Rigidbody::worldCenterOfMass>("worldCenterOfMass")
        .Method<&Rigidbody::ResetCenterOfMass>("ResetCenterOfMass")
        .Method<&Rigidbody::GetPointVelocity>("GetPointVelocity", {"worldPoint"})
        .Method<&Rigidbody::MovePosition>("MovePosition", {"position"})
        .Method<&Rigidbody::MoveRotation>("MoveRotation", {"rotation"})
        .Method("AddForce", [](Rigidbody& r, const Vector3& f) { r.AddForce(f); })
        .Method<&Rigidbody::AddForce>("AddForce", {"force", "mode"})
        .Method("AddRelativeForce", [](Rigidbody& r, const Vector3& f) { r.AddRelativeForce(f); })
        .Method<&Rigidbody::AddRelativeForce>("AddRelativeForce", {"force", "mode"})
        .Method("AddTorque", [](Rigidbody& r, const Vector3& t) { r.AddTorque(t); })
        .Method<&Rigidbody::AddTorque>("AddTorque", {"torque", "mode"})
        .Method("AddRelativeTorque", [](Rigidbody& r, const Vector3& t) { r.AddRelativeTorque(t); })
        .Method<&Rigidbody::AddRelativeTorque>("AddRelativeTorque", {"torque", "mode"})
        .Method("AddForceAtPosition",
                [](Rigidbody& r, const Vector3& f, const Vector3& p) { r.AddForceAtPosition(f, p); })
        .Method<&Rigidbody::AddForceAtPosition>("AddForceAtPosition", {"force", "position", "mode"})
        .Method<&Rigidbody::IsSleeping>("IsSleeping")
        .Method<&Rigidbody::Sleep>("Sleep")
        .Method<&Rigidbody::WakeUp>("WakeUp");
}

} // namespace
