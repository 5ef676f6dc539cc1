#pragma once

#include "engine/core/Ref.h"
#include "engine/math/Vector3.h"

namespace Engine {

class Collider;

// How AddForce and its kin read their argument.
enum class ForceMode {
    Force = 0,          // newtons, over the step; mass matters
    Impulse = 1,        // newton-seconds, at once; mass matters
    VelocityChange = 2, // metres per second, at once; mass ignored
    Acceleration = 5,   // metres per second squared, over the step; mass ignored
};

// Whether a query reports trigger colliders.
enum class QueryTriggerInteraction {
    UseGlobal = 0, // as Physics::queriesHitTriggers says
    Ignore = 1,
    Collide = 2,
};

// A spring along the wheel's suspension: stiffness, damper and the rest position as a fraction of the
// suspension distance (0 fully extended, 1 fully compressed).
struct JointSpring {
    float spring = 0.0f;
    float damper = 0.0f;
    float targetPosition = 0.0f;
};

// Tyre grip as a function of slip. The grip coefficient at extremum, times stiffness, caps the friction
// force as a fraction of the load on the wheel.
struct WheelFrictionCurve {
    float extremumSlip = 0.4f;
    float extremumValue = 1.0f;
    float asymptoteSlip = 0.8f;
    float asymptoteValue = 0.5f;
    float stiffness = 1.0f;
};

// One point of a solid contact, seen from the collider that receives the record: the normal points from
// the other collider towards this one.
struct ContactPoint {
    Vector3 point;
    Vector3 normal;
    Ref<Collider> thisCollider;
    Ref<Collider> otherCollider;
    float separation = 0.0f;
};

} // namespace Engine
