#pragma once

// The physics world's own records of its members, shared by the files that implement PhysicsWorld.

#include "engine/core/Ref.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsMath.h"

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Engine {

class Collider;
class Rigidbody;
class Transform;

namespace detail {

// Flags in a Bullet object's second user index.
enum ObjectFlags : int {
    FlagTrigger = 1,
    FlagHasBody = 2,
    FlagDynamic = 4,
    FlagCompound = 8,
};

// Solid contacts count within this gap (the usual contact offset); trigger overlaps need a real overlap.
constexpr float CONTACT_OFFSET = 0.01f;
constexpr float TRIGGER_OFFSET = 0.0f;
constexpr float RAD_TO_DEG = 57.29578f;

struct BodyNode;

struct ColliderNode {
    Collider* collider = nullptr;
    int index = -1;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object; // standalone: static, or a trigger riding on a body
    BodyNode* body = nullptr;
    int childIndex = -1;
    bool placed = false;
    bool trigger = false;
    bool shapeOnBody = false;
    bool shapeDirty = true;
    int layer = 0;
    Vector3 scale = Vector3::one;
    // Last pose given to Bullet: world pose when standalone, pose in the body's object frame when a child.
    Vector3 position;
    Quaternion rotation;
    // The transform's change count when the world last compared its pose.
    const Transform* seenTransform = nullptr;
    std::uint32_t seenChanges = 0;
};

struct BodyNode {
    Rigidbody* body = nullptr;
    int index = -1;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> rb;
    std::vector<ColliderNode*> children; // in compound order
    std::vector<ColliderNode*> triggers;
    Vector3 com;            // centre of mass in the object frame, metres
    Vector3 syncedPosition; // the transform's pose when the world last read or wrote it
    Quaternion syncedRotation;
    bool massDirty = true;
    bool movePosition = false, moveRotation = false, moved = false;
    Vector3 movePositionTo;
    Quaternion moveRotationTo;
    btVector3 startVelocity{0, 0, 0};
};

struct PairRecord {
    Ref<Collider> a, b; // a has the lower instance id
    Ref<Rigidbody> bodyA, bodyB;
    int idA = 0, idB = 0;
    bool trigger = false;
    int contactsA = 0, contactsB = 0, contactCount = 0; // offsets into the contact buffer
    Vector3 relativeA;                                  // velocity of b relative to a
};

struct PendingEvent {
    enum Kind { Enter, Stay, Exit } kind;
    PairRecord pair;
    bool withContacts;
};

struct ManifoldEntry {
    ColliderNode* a;
    ColliderNode* b;
    int manifold;
    bool swapped; // a is Bullet's body1
};

// Which pairs Bullet examines: the collision matrix, and only pairs that can raise an event or push.
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

// Bullet's broadphase with a box query that keeps its traversal stack, so overlap queries allocate
// nothing once it has grown (Bullet's own builds a fresh stack per call).
struct Broadphase : btDbvtBroadphase {
    btAlignedObjectArray<const btDbvtNode*> aabbStack;
    void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax,
                  btBroadphaseAabbCallback& callback) override;
};

struct Bullet {
    PairFilter filter;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    Broadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

    Bullet();
    // Back to the state of a fresh scene once the last object left, without building a new one (that
    // costs far more than the objects did).
    void Reset();
};

// The collider a Bullet object (and child or part index) stands for.
inline ColliderNode* NodeOf(const btCollisionObject* object, int childIndex) {
    if (!object) return nullptr;
    if (object->getUserIndex2() & FlagCompound) {
        auto* body = static_cast<const BodyNode*>(object->getUserPointer());
        const int count = static_cast<int>(body->children.size());
        if (childIndex >= 0 && childIndex < count)
            return body->children[static_cast<std::size_t>(childIndex)];
        return count > 0 ? body->children[0] : nullptr;
    }
    return static_cast<ColliderNode*>(object->getUserPointer());
}

inline Vector3 ObjectPosition(const BodyNode& b) {
    const btTransform& t = b.rb->getWorldTransform();
    return FromBt(t.getOrigin() - t.getBasis() * ToBt(b.com));
}

inline Quaternion ObjectRotation(const BodyNode& b) {
    return FromBt(b.rb->getWorldTransform().getRotation());
}

// The shape's pose relative to the body's object, from the local poses between them, so it stays exact
// while the body moves.
void PoseInBody(const Collider& c, const Transform* bodyTransform, const Vector3& offset, Vector3& position,
                Quaternion& rotation);
void WorldPose(const Collider& c, const Vector3& offset, Vector3& position, Quaternion& rotation);

inline btTransform ChildTransform(const BodyNode& b, const ColliderNode& n) {
    return ToBt(n.position - b.com, n.rotation);
}

} // namespace detail

} // namespace Engine
