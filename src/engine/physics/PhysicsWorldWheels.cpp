/*
 * Simulates wheels as rays with a spring, a damper and tyre friction, acting on Bullet bodies.
 * RunWheels makes three passes: the first casts the rays, applies suspension and motor impulses
 * and records a WheelStep for a grounded wheel on a dynamic body; the second solves braking and
 * sideways friction; the third turns the resulting ground speed into spin and slip. That slip
 * stays in the wheel's _hit and sets the grip of the next step, so friction lags by one step.
 */
#include "engine/physics/PhysicsWorld.h"

#include "engine/physics/PhysicsMath.h"
#include "engine/physics/PhysicsSettings.h"
#include "engine/physics/PhysicsWorldNodes.h"
#include "engine/physics/RaycastHit.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/scene/GameObject.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

namespace Engine {

using namespace detail;

// _wheelIndex is the wheel's slot in _wheels and also marks membership: negative means not listed,
// so adding a listed wheel again does nothing.
void PhysicsWorld::AddWheel(WheelCollider* wheel) {
    if (wheel->_wheelIndex >= 0) return;
    Enlist();
    wheel->_wheelIndex = static_cast<int>(_wheels.size());
    wheel->_world = this;
    _wheels.push_back(wheel);
}

// Fills the gap with the last wheel, which takes constant time but changes the order: taking A
// from A, B, C leaves C, B.
void PhysicsWorld::RemoveWheel(WheelCollider* wheel) {
    if (wheel->_wheelIndex < 0) return;
    WheelCollider* last = _wheels.back();
    _wheels[static_cast<std::size_t>(wheel->_wheelIndex)] = last;
    last->_wheelIndex = wheel->_wheelIndex;
    _wheels.pop_back();
    // Has to follow the index handed to last, because last is this same wheel when it sits at the
    // end.
    wheel->_wheelIndex = -1;
    wheel->_world = nullptr;
    ResetIfEmpty();
}

namespace {

// Per-wheel working state of one step.
struct WheelStep {
    WheelCollider* wheel;
    btRigidBody* rb;
    btVector3 point;   // where the tyre forces act
    btVector3 forward; // along the ground
    btVector3 side;
    float resistLimit; // brake and rolling damping, as an impulse
    float sideLimit;
    float forwardCap = 0.0f;  // grip per unit load along the wheel this step
    float forwardMass = 0.0f; // the body's inertia felt at the point along each direction
    float sideMass = 0.0f;
    float resist = 0.0f;
    float sideways = 0.0f;
    float sideSpeed = 0.0f;
    bool slipping = false;
};

// Grip per unit load at a slip: the extremum value up to the extremum slip, falling linearly to the
// asymptote value at the asymptote slip and staying there; times the stiffness.
float Grip(const WheelFrictionCurve& c, float slip) {
    slip = std::fabs(slip);
    float value = c.asymptoteValue;
    // With extremum 1 at slip 0.4 and asymptote 0.5 at 0.8, a slip of 0.6 gives 0.75. The middle
    // branch runs only when asymptoteSlip exceeds extremumSlip, so its divisor is positive.
    if (slip <= c.extremumSlip)
        value = c.extremumValue;
    else if (slip < c.asymptoteSlip)
        value = c.extremumValue + (c.asymptoteValue - c.extremumValue) * (slip - c.extremumSlip) /
                                      (c.asymptoteSlip - c.extremumSlip);
    return value * c.stiffness;
}

// Slows the spin toward zero without crossing it. With torque 4, inertia 2 and dt 0.5 the drop is
// 1: 10 becomes 9, -10 becomes -9 and 0.8 stops at 0.
float SpinDown(float omega, float torque, float inertia, float dt) {
    const float drop = torque * dt / inertia;
    if (std::fabs(omega) <= drop) return 0.0f;
    return omega > 0.0f ? omega - drop : omega + drop;
}

} // namespace

void PhysicsWorld::RunWheels(float dt) {
    static thread_local std::vector<WheelStep> steps;
    steps.clear();
    const float g = std::max(g_gravity.magnitude(), 1e-3f);
    for (std::size_t i = 0; i < _wheels.size(); ++i) {
        WheelCollider& w = *_wheels[i];
        const float radius = w._radius;
        const float inertia = std::max(0.5f * w._mass * radius * radius, 1e-4f);
        Rigidbody* body = ResolveBody(&w);
        btRigidBody* rb = body ? body->_node->rb.get() : nullptr;
        if (rb && !rb->isActive() && w._motorTorque == 0.0f) continue; // at rest: keep the last contact
        const Transform* t = w.transform();
        const Vector3 up = t->up();
        const Vector3 top = t->TransformPoint(w._center);
        const float travel = w._suspensionDistance;
        RaycastHit hit;
        const bool grounded = RaycastClosest(
            top, -up, travel + radius, LayerCollisionMask(w.gameObject()->layer()), false, &hit, body, true);
        const float torqueDrag = w._brakeTorque;
        if (!grounded) {
            w._grounded = false;
            w._hit = WheelHit();
            w._suspensionLength = travel;
            // Negative means no previous length, so the damper sees no speed in the step the wheel
            // lands.
            w._lastSuspensionLength = -1.0f;
            w._sprungMass = 0.0f;
            w._omega += w._motorTorque * dt / inertia;
            w._omega = SpinDown(w._omega, torqueDrag + w._dampingRate * std::fabs(w._omega), inertia, dt);
            w._rpm = w._omega * 60.0f / 6.2831853f;
            w._spinAngle = std::fmod(w._spinAngle + w._omega * dt * RAD_TO_DEG, 360.0f);
            continue;
        }
        const float length = std::clamp(hit.distance() - radius, 0.0f, travel);
        const float speed = w._lastSuspensionLength >= 0.0f ? (length - w._lastSuspensionLength) / dt : 0.0f;
        w._suspensionLength = length;
        w._lastSuspensionLength = length;
        const float rest = travel * (1.0f - w._spring.targetPosition);
        // Compression makes speed negative, so the damper adds to the spring; the floor at 0 stops
        // the suspension from pulling the body down. Spring 35000, rest 0.15, length 0.1, damper
        // 4500 and speed -0.1 give 1750 + 450 = 2200.
        const float force = std::max(w._spring.spring * (rest - length) - w._spring.damper * speed, 0.0f);
        const Vector3 n = hit.normal();
        Vector3 forward = Quaternion::AngleAxis(w._steerAngle, up) * t->forward();
        forward = Vector3::ProjectOnPlane(forward, n).normalized();
        const Vector3 side = Vector3::Cross(n, forward).normalized();
        w._grounded = true;
        w._sprungMass = force / g;
        // The grip of this step follows the slip of the last one along the friction curves.
        const float forwardCap = Grip(w._forwardFriction, w._hit.forwardSlip);
        const float sideCap = Grip(w._sidewaysFriction, w._hit.sidewaysSlip);
        // Overwrites the slips just read for grip, so it has to come after them. The new ones stay
        // 0 unless the last pass fills them in.
        w._hit = WheelHit{Ref<Collider>(hit.collider()), hit.point(), n, forward, side, force, 0.0f, 0.0f};
        if (!rb || body->isKinematic()) continue;
        const Vector3 base = top - up * (length + radius) + up * w._forceAppPointDistance;
        const btVector3 point = ToBt(base);
        const btVector3 rel = point - rb->getCenterOfMassPosition();
        rb->applyImpulse(ToBt(up) * (force * dt), rel);

        WheelStep s{&w, rb, point, ToBt(forward), ToBt(side), 0.0f, 0.0f};
        const float grip = force * dt;
        const float forwardGrip = grip * forwardCap;
        s.sideLimit = grip * sideCap;
        s.forwardCap = forwardCap;
        float drive = w._motorTorque / radius * dt;
        // A motor push beyond the tyre's grip is cut to it and marks the wheel as slipping. Torque
        // 2000, radius 0.4 and dt 0.02 ask for 100; a load of 4000 at grip 1 allows 80.
        if (std::fabs(drive) > forwardGrip) {
            drive = std::copysign(forwardGrip, drive);
            s.slipping = true;
        }
        rb->applyImpulse(s.forward * drive, rel);
        s.resistLimit =
            std::min((w._brakeTorque + w._dampingRate * std::fabs(w._omega)) / radius * dt, forwardGrip);
        // Sampled before the solver works against the sideways motion, since the slip reported at
        // the end is based on it.
        s.sideSpeed = rb->getVelocityInLocalPoint(rel).dot(s.side);
        // The denominator is the speed gained per unit impulse, so its inverse turns a speed into
        // the impulse that cancels it.
        s.forwardMass = 1.0f / rb->computeImpulseDenominator(point, s.forward);
        s.sideMass = 1.0f / rb->computeImpulseDenominator(point, s.side);
        steps.push_back(s);
    }
    // Sequential impulses: each wheel sees what the others already did, so four wheels stopping one body
    // do not overshoot.
    for (int iteration = 0; iteration < 8; ++iteration) {
        for (WheelStep& s : steps) {
            const btVector3 rel = s.point - s.rb->getCenterOfMassPosition();
            if (s.resistLimit > 0.0f) {
                const float vf = s.rb->getVelocityInLocalPoint(rel).dot(s.forward);
                const float old = s.resist;
                // The running total is clamped, not the increment, so a later iteration can take
                // impulse back. With a limit of 5, a total of 4 and 3 more wanted, only 1 is
                // applied.
                s.resist = std::clamp(old - vf * s.forwardMass, -s.resistLimit, s.resistLimit);
                s.rb->applyImpulse(s.forward * (s.resist - old), rel);
            }
            const float vs = s.rb->getVelocityInLocalPoint(rel).dot(s.side);
            const float old = s.sideways;
            s.sideways = std::clamp(old - vs * s.sideMass, -s.sideLimit, s.sideLimit);
            s.rb->applyImpulse(s.side * (s.sideways - old), rel);
        }
    }
    for (WheelStep& s : steps) {
        WheelCollider& w = *s.wheel;
        const btVector3 rel = s.point - s.rb->getCenterOfMassPosition();
        const float vf = s.rb->getVelocityInLocalPoint(rel).dot(s.forward);
        // A gripping wheel rolls with the ground; one that spins free turns faster by the torque it lost.
        const float inertia = std::max(0.5f * w._mass * w._radius * w._radius, 1e-4f);
        float omega = vf / w._radius;
        float slip = 0.0f;
        if (s.slipping) {
            // Torque the ground could not take: 2000 against 4000 * 1 * 0.4 = 1600 leaves 400 to
            // spin up the wheel.
            const float excess =
                std::fabs(w._motorTorque) - std::fabs(w._hit.force * s.forwardCap * w._radius);
            omega += std::copysign(std::max(excess, 0.0f) * dt / inertia, w._motorTorque);
            // The floor of 1 keeps the slip finite near standstill.
            slip = (omega * w._radius - vf) / std::max(std::fabs(vf), 1.0f);
        }
        w._omega = omega;
        w._rpm = omega * 60.0f / 6.2831853f;
        w._spinAngle = std::fmod(w._spinAngle + omega * dt * RAD_TO_DEG, 360.0f);
        w._hit.forwardSlip = slip;
        w._hit.sidewaysSlip = s.sideSpeed / std::max(std::fabs(vf), 1.0f);
    }
}

} // namespace Engine
