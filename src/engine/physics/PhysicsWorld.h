#pragma once

#include "engine/loop/Player.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/physics/RaycastHit.h"

#include <memory>
#include <span>
#include <vector>

class btDiscreteDynamicsWorld;
class btRigidBody;
class btCollisionObject;

namespace Engine {

class Collider;
class Rigidbody;
class WheelCollider;

namespace detail {
struct ColliderNode;
struct BodyNode;
struct PairRecord;
struct PendingEvent;
struct Bullet;
} // namespace detail

// The physics scene of one World, on Bullet: the world keeps it, made on first use. Colliders, bodies and
// wheels join the physics of their object's world while they are enabled and active. It steps as a
// service of the player that owns its world, inside each fixed step after FixedUpdate (a world without a
// player is stepped by its owner): copy transform changes in, run the wheels, step Bullet, write body
// poses out, then deliver contact and trigger events. When the last member leaves, the Bullet scene is
// reset to a fresh one's state for the next, so a scene built the same way runs the same way.
class PhysicsWorld final : public IPlayerService, public WorldService {
public:
    // The physics of `world`, made on first use.
    static PhysicsWorld& Of(World& world);
    // The physics of `world` if it has one yet.
    static PhysicsWorld* Find(const World& world);
    // The current world's physics, or null when no world is current or it has none yet.
    static PhysicsWorld* Current();
    // The physics of the world `member`'s object belongs to (the current world for an object between
    // scenes); throws std::logic_error naming the object when there is none.
    static PhysicsWorld& For(const Component& member);
    // Every physics world alive, for the process-wide settings (gravity, collision matrix).
    static void RefreshAllGravity();
    static void RefreshAllFilters();

    explicit PhysicsWorld(World& world);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    World& world() const { return *_world; }

    void FixedStep(float fixedDeltaTime) override;
    // Copies transform changes into the world (Physics::SyncTransforms).
    void SyncTransforms();

    // The Bullet scene, for measurements against Bullet's own queries.
    btDiscreteDynamicsWorld& bullet();
    int colliderCount() const { return static_cast<int>(_colliders.size()); }
    int bodyCount() const { return static_cast<int>(_bodies.size()); }

    // Query helpers behind Physics.
    bool RaycastClosest(const Vector3& from, const Vector3& direction, float maxDistance, int layerMask,
                        bool hitTriggers, RaycastHit* hit, const Rigidbody* ignoreBody = nullptr,
                        bool exact = false);
    int RaycastAll(const Vector3& from, const Vector3& direction, float maxDistance, int layerMask,
                   bool hitTriggers, RaycastHit* results, int capacity);
    int SphereCastAll(const Vector3& from, float radius, const Vector3& direction, float maxDistance,
                      int layerMask, bool hitTriggers, RaycastHit* results, int capacity);
    // Scratch for the list queries, as long as the collider list: it grows with the list, not per call.
    // Valid until the next call; the caller moves out what it keeps.
    std::span<RaycastHit> HitScratch();
    std::span<Collider*> ColliderScratch();
    // Calls back with each collider that overlaps; stops early when `sink` returns false.
    template <class F>
    void Overlap(bool sphere, const Vector3& center, const Vector3& halfExtents,
                 const Quaternion& orientation, int layerMask, bool hitTriggers, F&& sink);
    // World-space triangles of the static solid colliders on the layers of `layerMask`, three indices into
    // `vertices` per triangle, appended. Faces point out of the shapes (height fields up) by the order of
    // their corners: Cross(b - a, c - a) is the front normal. Meshes keep their authored order.
    void AppendStaticTriangles(int layerMask, std::vector<Vector3>& vertices,
                               std::vector<int>& indices) const;
    // Collision matrix or gravity changed.
    void RefreshFilters();
    void RefreshGravity();

    // Membership, from the components.
    void AddCollider(Collider* collider);
    void RemoveCollider(Collider* collider);
    void InvalidateCollider(Collider* collider);
    void AddBody(Rigidbody* body);
    void RemoveBody(Rigidbody* body);
    void UpdateBody(Rigidbody* body);
    void AddWheel(WheelCollider* wheel);
    void RemoveWheel(WheelCollider* wheel);

    // Body state, for Rigidbody's accessors (the node exists while the body is registered).
    static btRigidBody* BodyOf(const Rigidbody* body);
    void TeleportBody(Rigidbody* body, const Vector3* position, const Quaternion* rotation);
    void MoveBody(Rigidbody* body, const Vector3* position, const Quaternion* rotation);
    static Vector3 CenterOfMassOf(const Rigidbody* body);
    Rigidbody* BodyOfCollider(const Collider* collider) const;
    bool ColliderBounds(const Collider* collider, Vector3& min, Vector3& max) const;

private:
    using OverlapSink = bool (*)(void* context, Collider* collider);
    void OverlapImpl(bool sphere, const Vector3& center, const Vector3& halfExtents,
                     const Quaternion& orientation, int layerMask, bool hitTriggers, void* context,
                     OverlapSink sink);
    void Enlist();
    void ResetIfEmpty();
    void Place(detail::ColliderNode& node);
    void Unplace(detail::ColliderNode& node);
    void BuildShape(detail::ColliderNode& node);
    void RebuildMass(detail::BodyNode& body);
    void RefreshBodyLayers(detail::BodyNode& body);
    void SyncColliders();
    void SyncBodies(float dt);
    void RunWheels(float dt);
    void WriteBack();
    void CollectPairs();
    void DeliverEvents();
    void WakeNeighbours(btCollisionObject* object);
    Rigidbody* ResolveBody(const Collider* collider) const;
    float RayLimit(const Vector3& from, float maxDistance) const;

    World* _world;
    Player* _player = nullptr; // the player that steps it, once enlisted
    std::unique_ptr<detail::Bullet> _bullet;
    std::vector<detail::ColliderNode*> _colliders;
    std::vector<detail::BodyNode*> _bodies;
    std::vector<WheelCollider*> _wheels;
    std::vector<detail::PairRecord> _previous, _current;
    std::vector<ContactPoint> _contacts;
    std::vector<detail::PendingEvent> _events;
    std::vector<Ref<Component>> _targets;
    std::vector<RaycastHit> _hitScratch;
    std::vector<Collider*> _colliderScratch;
    bool _pendingReset = false;
};

template <class F>
void PhysicsWorld::Overlap(bool sphere, const Vector3& center, const Vector3& halfExtents,
                           const Quaternion& orientation, int layerMask, bool hitTriggers, F&& sink) {
    OverlapImpl(sphere, center, halfExtents, orientation, layerMask, hitTriggers, &sink,
                [](void* context, Collider* collider) { return (*static_cast<F*>(context))(collider); });
}

} // namespace Engine
