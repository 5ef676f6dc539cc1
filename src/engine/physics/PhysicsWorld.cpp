/*
 * Runs the simulation on a Bullet world and translates between it and the engine's components.
 * Registered colliders, bodies and wheels each have an entry in a list; a collider becomes either
 * a child of its body's compound shape or a Bullet object of its own, and user pointers and
 * indices on the Bullet side lead back to the nodes here. A fixed step pulls transform changes in,
 * applies wheel forces, steps Bullet, writes poses back, then turns contact manifolds into sorted
 * pair records and compares them with the previous step's to raise enter, stay and exit hooks.
 * Queries run against the same Bullet objects through callbacks that filter by layer, trigger rule
 * and body. The order inside the step matters, because each stage reads what the one before left
 * in the nodes.
 */
#include "engine/physics/PhysicsWorld.h"

#include "engine/core/MainThread.h"
#include "engine/physics/Collision.h"
#include "engine/physics/PhysicsMath.h"
#include "engine/physics/PhysicsSettings.h"
#include "engine/physics/RaycastHit.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/HookCall.h"

#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionShapes/btShapeHull.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace Engine {

namespace detail {

namespace {

// Flags in a Bullet object's second user index.
enum ObjectFlags : int {
    FlagTrigger = 1,
    FlagHasBody = 2,
    FlagDynamic = 4,
    // Decides the type behind the object's user pointer: with this flag it is a BodyNode, without
    // it a ColliderNode. Test it before casting. The first user index is separate and holds a
    // layer mask, one bit for a standalone collider and the union of the children's layers for a
    // body.
    FlagCompound = 8,
};

// Solid contacts count within this gap (the usual contact offset); trigger overlaps need a real overlap.
constexpr float CONTACT_OFFSET = 0.01f;
constexpr float TRIGGER_OFFSET = 0.0f;
constexpr float RAD_TO_DEG = 57.29578f;

} // namespace

struct BodyNode;

// Bullet-side state of one registered collider. While placed, it is in one of two forms: `object`
// is set and the collider stands alone in the world, or `object` is null and `childIndex` is its
// slot in the compound of `body`. Bullet holds raw pointers to the shape and the object, so the
// node must be unplaced before either is replaced or the node is deleted.
struct ColliderNode {
    Collider* collider = nullptr;
    // Position in the world's collider list, kept current so that removal can swap the last entry
    // into the gap instead of searching.
    int index = -1;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object; // standalone: static, or a trigger riding on a body
    BodyNode* body = nullptr;
    int childIndex = -1;
    bool placed = false;
    bool trigger = false;
    // Whether the shape was built for a collider under a body. The collider's BuildShape takes
    // this as an argument, so a change of the answer calls for a new shape and not just a new
    // placement.
    bool shapeOnBody = false;
    bool shapeDirty = true;
    // The layer the pair filters work with, copied from the game object at placement and refreshed
    // by SyncColliders. Queries read the game object's layer directly instead.
    int layer = 0;
    Vector3 scale = Vector3::one;
    // Last pose given to Bullet: world pose when standalone, pose in the body's object frame when a child.
    Vector3 position;
    Quaternion rotation;
};

// Bullet-side state of one registered rigid body. The compound is the body's shape from the start
// and may be empty; solid colliders join it as children, while triggers ride along as separate
// objects. Bullet places the body at its centre of mass, so each conversion between the
// transform's pose and Bullet's has to go through `com`.
struct BodyNode {
    Rigidbody* body = nullptr;
    int index = -1;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> rb;
    // The slot in this list equals the child's index in the compound, which is how NodeOf turns a
    // Bullet child index into a collider. Any change to one must be made to the other.
    std::vector<ColliderNode*> children; // in compound order
    std::vector<ColliderNode*> triggers;
    Vector3 com;            // centre of mass in the object frame, metres
    Vector3 syncedPosition; // the transform's pose when the world last read or wrote it
    Quaternion syncedRotation;
    bool massDirty = true;
    // The first two are requests from MoveBody waiting for the next step. `moved` is set by
    // SyncBodies for the current step and tells WriteBack whether a kinematic body's transform
    // needs writing.
    bool movePosition = false, moveRotation = false, moved = false;
    Vector3 movePositionTo;
    Quaternion moveRotationTo;
    // Velocity after drag but before wheels, gravity and contacts act in the step. Pair records
    // use it, since after the solver the speed at which two bodies met is gone.
    btVector3 startVelocity{0, 0, 0};
};

// One touching pair of colliders in one step. The ids are stored as numbers beside the handles, so
// records can still be ordered and matched in a later step when a collider has been destroyed and
// its handle reads null.
struct PairRecord {
    Ref<Collider> a, b; // a has the lower instance id
    Ref<Rigidbody> bodyA, bodyB;
    int idA = 0, idB = 0;
    bool trigger = false;
    int contactsA = 0, contactsB = 0, contactCount = 0; // offsets into the contact buffer
    Vector3 relativeA;                                  // velocity of b relative to a
};

// A hook call waiting to be made. `withContacts` is false for exits because their record comes
// from the previous step, and its offsets point into a contact buffer that has been refilled
// since.
struct PendingEvent {
    enum Kind { Enter, Stay, Exit } kind;
    PairRecord pair;
    bool withContacts;
};

// Links a Bullet manifold to its collider pair. A pair can own several manifolds, so entries are
// sorted and then merged into one PairRecord.
struct ManifoldEntry {
    ColliderNode* a;
    ColliderNode* b;
    int manifold;
    bool swapped; // a is Bullet's body1
};

namespace {

// Only the row of the first layer is read, so the answer is independent of argument order only
// while the matrix is kept symmetric.
bool LayersCollide(int a, int b) {
    return (g_layerCollisionMasks[a & 31] >> (b & 31)) & 1;
}

// Whether any layer of the set `a` touches any of the set `b`.
bool MasksCollide(int a, int b) {
    // Visits the set bits from the lowest up; `bits & (bits - 1)` clears the one just handled. For
    // 0b101 it tests the rows of layers 0 and 2. An empty set touches nothing, which is why a body
    // without solid colliders, whose mask is 0, forms no pairs.
    for (unsigned bits = static_cast<unsigned>(a); bits != 0; bits &= bits - 1)
        if (g_layerCollisionMasks[std::countr_zero(bits)] & b) return true;
    return false;
}

// Inside a body's compound shape each child meets the other side by its own collider's layer.
bool ChildLayersCollide(const btCollisionShape* a, const btCollisionShape* b) {
    auto* na = static_cast<const ColliderNode*>(a->getUserPointer());
    auto* nb = static_cast<const ColliderNode*>(b->getUserPointer());
    // A shape without a user pointer has no collider behind it, as with the probe shapes of
    // overlap queries. Those pass here and are judged by the query's own filter.
    return !na || !nb || LayersCollide(na->layer, nb->layer);
}

// Identifies the body an object belongs to, so that a body's compound and its riding triggers give
// the same key. A static collider gives null.
const void* BodyKey(const btCollisionObject* o) {
    const int flags = o->getUserIndex2();
    if (flags & FlagCompound) return o->getUserPointer();
    return static_cast<const ColliderNode*>(o->getUserPointer())->body;
}

// Which pairs Bullet examines: the collision matrix, and only pairs that can raise an event or push.
struct PairFilter : btOverlapFilterCallback {
    // Bullet asks this when a pair is formed, not on each step. Whatever it reads (layer mask,
    // flags, owning body) therefore has to be set before the object enters the world, and a later
    // change needs a refresh of the broadphase proxy.
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
        auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
        if (!MasksCollide(o0->getUserIndex(), o1->getUserIndex())) return false;
        const int f0 = o0->getUserIndex2(), f1 = o1->getUserIndex2();
        if (!((f0 | f1) & FlagHasBody)) return false;
        // Two solid objects matter only if one is dynamic: a kinematic body against a static wall
        // is dropped here, while the same body against a static trigger is kept. The test before
        // it has already dropped pairs where neither side has a body.
        if (!((f0 | f1) & FlagTrigger) && !((f0 | f1) & FlagDynamic)) return false;
        const void* k0 = BodyKey(o0);
        // Null keys must not count as equal, since null means no body at all rather than a shared
        // one.
        return !(k0 && k0 == BodyKey(o1));
    }
};

} // namespace

// The Bullet objects of one world, in dependency order: the dispatcher takes the configuration's
// address, and the world takes the addresses of all the others. Members are destroyed in reverse,
// so the world goes first. Because of those inner pointers the struct is held by pointer and
// replaced whole, never copied.
struct Bullet {
    PairFilter filter;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

    Bullet() {
        world.getPairCache()->setOverlapFilterCallback(&filter);
        // These two hooks are globals in Bullet, not per world. They add the per-child layer check
        // that the broadphase filter cannot make, since it sees only the union of a body's layers.
        gCompoundChildShapePairCallback = &ChildLayersCollide;
        gCompoundCompoundChildShapePairCallback = &ChildLayersCollide;
        world.setGravity(ToBt(g_gravity));
        // Static objects are refreshed by hand when they move.
        world.setForceUpdateAllAabbs(false);
    }
};

namespace {

// The collider a Bullet object (and child or part index) stands for.
ColliderNode* NodeOf(const btCollisionObject* object, int childIndex) {
    if (!object) return nullptr;
    if (object->getUserIndex2() & FlagCompound) {
        auto* body = static_cast<const BodyNode*>(object->getUserPointer());
        const int count = static_cast<int>(body->children.size());
        if (childIndex >= 0 && childIndex < count)
            return body->children[static_cast<std::size_t>(childIndex)];
        // Without a usable child index the first child stands in for the whole body. An empty
        // compound yields null, so callers must be ready for that.
        return count > 0 ? body->children[0] : nullptr;
    }
    return static_cast<ColliderNode*>(object->getUserPointer());
}

int ChildIndexOf(const btCollisionWorld::LocalShapeInfo* info) {
    // For a compound shape Bullet passes the child's number in the triangle index field. Without
    // shape info the result is -1, which NodeOf treats as no particular child.
    return info ? info->m_triangleIndex : -1;
}

// Query filtering: layer of the collider's own object, trigger rule, an optional body to skip.
struct QueryFilter {
    int layerMask;
    bool hitTriggers;
    const BodyNode* ignore;

    // Coarse test made before Bullet looks at the shape. A body passes unless it is the ignored
    // one, because its children may lie on different layers; the Node test then decides on each
    // reported hit.
    bool Object(const btCollisionObject* o) const {
        const int flags = o->getUserIndex2();
        if (flags & FlagCompound) {
            // Children are tested one by one, each by its own layer.
            return static_cast<const BodyNode*>(o->getUserPointer()) != ignore;
        }
        return Node(static_cast<const ColliderNode*>(o->getUserPointer()));
    }
    bool Node(const ColliderNode* node) const {
        if (!node || !node->collider) return false;
        if (node->trigger && !hitTriggers) return false;
        if (ignore && node->body == ignore) return false;
        // Example: with a mask of 0b1001, layer 3 shifts to 1 and passes, while layer 2 shifts to
        // 0b10 and its lowest bit is 0, so it fails.
        return ((layerMask >> (node->collider->gameObject()->layer() & 31)) & 1) != 0;
    }
};

// Keeps the nearest accepted hit. `node` stays null when nothing was hit, and callers test that
// instead of Bullet's own hit flag.
struct ClosestRay : btCollisionWorld::RayResultCallback {
    QueryFilter filter;
    ColliderNode* node = nullptr;
    btVector3 normal{0, 0, 0};
    // Bullet's default ray against convex shapes is off by a few millimetres; `exact` trades speed for
    // the exact one, which suspensions need to stay still.
    ClosestRay(const QueryFilter& f, bool exact) : filter(f) {
        if (exact) m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.Object(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        ColliderNode* n = NodeOf(r.m_collisionObject, ChildIndexOf(r.m_localShapeInfo));
        // A rejected child returns the old fraction, so a filtered collider in front does not
        // shorten the ray and hide an accepted one behind it.
        if (!filter.Node(n) || r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        node = n;
        // Bullet reports some normals in the hit object's local frame; those are rotated into
        // world space here so that callers need not tell the cases apart.
        normal = normalInWorldSpace
                     ? r.m_hitNormalLocal
                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
};

// Keeps the nearest hit per collider, and the nearest `capacity` colliders, in the caller's buffer.
// While collecting, distance holds the hit fraction.
struct HitCollector {
    QueryFilter filter;
    RaycastHit* results;
    int capacity;
    int count = 0;

    // A collider that is already listed only has its entry improved, so a mesh or several reports
    // never fill more than one slot. When the buffer is full, the farthest entry gives way, but
    // only to a strictly nearer hit. With capacity 2 holding fractions 0.2 and 0.7, a hit at 0.5
    // replaces 0.7, and one at 0.9 is dropped.
    void Add(ColliderNode* n, float fraction, const btVector3& point, const btVector3& normal) {
        if (!filter.Node(n)) return;
        Collider* c = n->collider;
        for (int i = 0; i < count; ++i) {
            if (results[i].collider() != c) continue;
            if (fraction < results[i].distance())
                results[i] = RaycastHit(c, FromBt(point), FromBt(normal), fraction);
            return;
        }
        int slot = count;
        if (count == capacity) {
            slot = 0;
            for (int i = 1; i < count; ++i)
                if (results[i].distance() > results[slot].distance()) slot = i;
            if (!(fraction < results[slot].distance())) return;
        } else {
            ++count;
        }
        results[slot] = RaycastHit(c, FromBt(point), FromBt(normal), fraction);
    }
    // Nearest first, fractions turned into distances.
    void Finish(float length) {
        for (int i = 1; i < count; ++i)
            for (int j = i; j > 0 && results[j].distance() < results[j - 1].distance(); --j)
                std::swap(results[j], results[j - 1]);
        for (int i = 0; i < count; ++i)
            results[i].SetDistance(results[i].distance() * length);
    }
};

// Reports each accepted hit along the ray to the collector. The end points are kept because the
// hit point has to be interpolated from the fraction.
struct AllRay : btCollisionWorld::RayResultCallback {
    HitCollector collector;
    btVector3 from, to;
    AllRay(const HitCollector& c, const btVector3& f, const btVector3& t) : collector(c), from(f), to(t) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return collector.filter.Object(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        const btVector3 normal =
            normalInWorldSpace ? r.m_hitNormalLocal
                               : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        collector.Add(NodeOf(r.m_collisionObject, ChildIndexOf(r.m_localShapeInfo)), r.m_hitFraction,
                      from.lerp(to, r.m_hitFraction), normal);
        return m_closestHitFraction; // keep looking
    }
};

// The sweep counterpart of AllRay. It also returns an unchanged fraction, so Bullet does not cut
// the sweep short at the first hit.
struct AllSweep : btCollisionWorld::ConvexResultCallback {
    HitCollector collector;
    explicit AllSweep(const HitCollector& c) : collector(c) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return collector.filter.Object(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        const btVector3 normal =
            normalInWorldSpace ? r.m_hitNormalLocal
                               : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        collector.Add(NodeOf(r.m_hitCollisionObject, ChildIndexOf(r.m_localShapeInfo)), r.m_hitFraction,
                      r.m_hitPointLocal, normal);
        return m_closestHitFraction;
    }
};

// Passes each touching collider to `sink`, which returns false to stop. Bullet calls in once per
// contact point, so the sink can be given the same collider more than once and has to cope with
// repeats.
struct OverlapCallback : btCollisionWorld::ContactResultCallback {
    QueryFilter filter;
    const btCollisionObject* probe;
    void* context;
    bool (*sink)(void*, Collider*);
    bool done = false;

    OverlapCallback(const QueryFilter& f, const btCollisionObject* p, void* c, bool (*s)(void*, Collider*))
        : filter(f), probe(p), context(c), sink(s) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // Bullet keeps walking its candidates after the sink has had enough; refusing them here
        // spares the remaining shape tests.
        return !done && o != probe && filter.Object(o);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        // Bullet also reports points with a gap between the surfaces. A positive distance means no
        // contact yet, while exactly zero counts as touching.
        if (done || cp.getDistance() > 0.0f) return 0;
        // The probe can come in as either side of the pair, so the collider is looked up on the
        // side that is not the probe.
        const bool probeFirst = w0->getCollisionObject() == probe;
        ColliderNode* n =
            probeFirst ? NodeOf(w1->getCollisionObject(), index1) : NodeOf(w0->getCollisionObject(), index0);
        if (filter.Node(n) && !sink(context, n->collider)) done = true;
        return 0;
    }
};

// Undoes the centre of mass shift to get the transform's position. With `com` at (0, 1, 0), no
// rotation and Bullet's origin at height 5, the object is at height 4.
Vector3 ObjectPosition(const BodyNode& b) {
    const btTransform& t = b.rb->getWorldTransform();
    return FromBt(t.getOrigin() - t.getBasis() * ToBt(b.com));
}

Quaternion ObjectRotation(const BodyNode& b) {
    return FromBt(b.rb->getWorldTransform().getRotation());
}

// The shape's pose relative to the body's object, from the local poses between them, so it stays exact
// while the body moves.
void PoseInBody(const Collider& c, const Transform* bodyTransform, const Vector3& offset, Vector3& position,
                Quaternion& rotation) {
    // Carries the offset up the hierarchy one local pose at a time: scale, rotate, translate. The
    // body's own scale goes on last, because the compound is not scaled. A child at local (0, 2,
    // 0) with zero offset under a body scaled by 2 ends at (0, 4, 0). For a collider on the body's
    // own object the loop does not run, and the result is the scaled offset with no rotation.
    Vector3 p = offset;
    Quaternion q = Quaternion::identity;
    for (const Transform* t = c.transform(); t && t != bodyTransform; t = t->parent()) {
        p = t->localRotation() * Vector3::Scale(t->localScale(), p) + t->localPosition();
        q = t->localRotation() * q;
    }
    position = Vector3::Scale(bodyTransform->lossyScale(), p);
    rotation = q;
}

void WorldPose(const Collider& c, const Vector3& offset, Vector3& position, Quaternion& rotation) {
    const Transform* t = c.transform();
    rotation = t->rotation();
    position = t->position() + rotation * Vector3::Scale(t->lossyScale(), offset);
}

// Compound children are placed relative to the centre of mass, so this has to be applied again
// whenever either the child's pose or the body's `com` changes.
btTransform ChildTransform(const BodyNode& b, const ColliderNode& n) {
    return ToBt(n.position - b.com, n.rotation);
}

} // namespace

} // namespace detail

using namespace detail;

PhysicsWorld& PhysicsWorld::Get() {
    // Never destroyed: components that outlive static destruction still find it.
    static PhysicsWorld* world = new PhysicsWorld();
    return *world;
}

PhysicsWorld::PhysicsWorld() : _bullet(std::make_unique<Bullet>()) {}

PhysicsWorld::~PhysicsWorld() = default;

btDiscreteDynamicsWorld& PhysicsWorld::bullet() {
    return _bullet->world;
}

// Called ahead of each registration. A pending reset is carried out here, before the new member
// joins, so the Bullet world is only replaced while none of its objects are registered.
void PhysicsWorld::Enlist() {
    ENGINE_ASSERT_MAIN_THREAD();
    if (_pendingReset) {
        _bullet = std::make_unique<Bullet>();
        _pendingReset = false;
    }
    if (Player* player = Player::Current()) player->AddService(this);
}

// Only marks the world for replacement. The actual swap waits for the next Enlist, so the code
// that removed the last member can still finish with the present world.
void PhysicsWorld::ResetIfEmpty() {
    if (_colliders.empty() && _bodies.empty() && _wheels.empty()) _pendingReset = true;
}

void PhysicsWorld::RefreshGravity() {
    _bullet->world.setGravity(ToBt(g_gravity));
    // Bullet's own setGravity skips sleeping bodies, so each body that uses gravity is given the
    // new value directly. All are then woken, or a sleeping one would not react to the change.
    for (BodyNode* b : _bodies) {
        if (b->body->useGravity() && !b->body->isKinematic()) b->rb->setGravity(ToBt(g_gravity));
        b->rb->activate(true);
    }
}

// To be called after the collision matrix changes. Existing pairs were accepted under the old
// matrix, and refreshing a proxy drops its pairs and asks PairFilter again.
void PhysicsWorld::RefreshFilters() {
    for (ColliderNode* n : _colliders)
        if (n->object) _bullet->world.refreshBroadphaseProxy(n->object.get());
    for (BodyNode* b : _bodies)
        _bullet->world.refreshBroadphaseProxy(b->rb.get());
}

namespace {

// Whether components of a type are rigid bodies, remembered per type: this runs for every collider every
// step, and a dynamic_cast per component is most of that cost.
bool IsBodyType(const Component* c) {
    static thread_local std::vector<std::pair<const ComponentType*, bool>> known;
    const ComponentType* type = &c->type();
    // A linear search is enough as the list grows by one entry per distinct component type, not
    // per component.
    for (const auto& [t, body] : known)
        if (t == type) return body;
    const bool body = dynamic_cast<const Rigidbody*>(c) != nullptr;
    known.emplace_back(type, body);
    return body;
}

} // namespace

// Finds the nearest registered body on the collider's object or above it. A Rigidbody without a
// node is passed over and the search goes on upwards, so a non-null result has a node that callers
// can use without checking.
Rigidbody* PhysicsWorld::ResolveBody(const Collider* collider) const {
    for (const Transform* t = collider->transform(); t; t = t->parent())
        for (Component* c : t->gameObject()->components())
            if (IsBodyType(c)) {
                auto* body = static_cast<Rigidbody*>(c);
                if (body->_node) return body;
            }
    return nullptr;
}

// ---- colliders ----

void PhysicsWorld::AddCollider(Collider* collider) {
    // The node pointer doubles as the registered mark, which makes a repeated call harmless.
    if (collider->_node) return;
    Enlist();
    auto* node = new ColliderNode();
    node->collider = collider;
    node->index = static_cast<int>(_colliders.size());
    collider->_node = node;
    _colliders.push_back(node);
    BuildShape(*node);
    Place(*node);
}

void PhysicsWorld::RemoveCollider(Collider* collider) {
    ColliderNode* node = collider->_node;
    if (!node) return;
    Unplace(*node);
    // The last entry takes the freed slot and learns its new index, so removal costs the same for
    // any list length but changes the list's order. If the node is itself the last one, it is
    // written onto itself and then popped.
    ColliderNode* last = _colliders.back();
    _colliders[static_cast<std::size_t>(node->index)] = last;
    last->index = node->index;
    _colliders.pop_back();
    collider->_node = nullptr;
    delete node;
    ResetIfEmpty();
}

// Rebuilds the shape after a change to the collider. Unplacing comes first because assigning the
// new shape destroys the old one, which Bullet would still be pointing at.
void PhysicsWorld::InvalidateCollider(Collider* collider) {
    ColliderNode* node = collider->_node;
    if (!node) return;
    Unplace(*node);
    BuildShape(*node);
    Place(*node);
}

// Expects an unplaced node. The collider may return no shape; the node then stays registered but
// out of the world until something triggers another build.
void PhysicsWorld::BuildShape(ColliderNode& node) {
    Rigidbody* body = ResolveBody(node.collider);
    node.scale = node.collider->transform()->lossyScale();
    node.shapeOnBody = body != nullptr;
    node.shape = node.collider->BuildShape(node.scale, node.shapeOnBody);
    // Lets ChildLayersCollide get from a bare child shape to its collider's layer.
    if (node.shape) node.shape->setUserPointer(&node);
    node.shapeDirty = false;
}

// Puts an unplaced collider into the world. A solid collider under a body becomes a compound child
// and changes the body's mass and layers; anything else gets its own collision object. Does
// nothing when already placed or when there is no shape.
void PhysicsWorld::Place(ColliderNode& node) {
    if (node.placed || !node.shape) return;
    Collider* c = node.collider;
    Rigidbody* body = ResolveBody(c);
    BodyNode* b = body ? body->_node : nullptr;
    // The shape may date from a time with a different owner, for example when RemoveBody lets its
    // colliders fall back to static.
    if ((b != nullptr) != node.shapeOnBody) BuildShape(node);
    if (!node.shape) return;
    node.trigger = c->isTrigger();
    node.layer = c->gameObject()->layer();
    node.body = b;
    const Vector3 offset = c->shapeOffset();
    if (b && !node.trigger) {
        PoseInBody(*c, body->transform(), offset, node.position, node.rotation);
        // The index is taken before the push, and the list and the compound grow together, which
        // keeps both in the same order.
        node.childIndex = static_cast<int>(b->children.size());
        b->children.push_back(&node);
        b->compound->addChildShape(ChildTransform(*b, node), node.shape.get());
        b->massDirty = true;
        RebuildMass(*b);
        RefreshBodyLayers(*b);
    } else {
        WorldPose(*c, offset, node.position, node.rotation);
        node.object = std::make_unique<btCollisionObject>();
        btCollisionObject& o = *node.object;
        o.setCollisionShape(node.shape.get());
        o.setWorldTransform(ToBt(node.position, node.rotation));
        o.setUserPointer(&node);
        o.setUserIndex(1 << (node.layer & 31));
        int flags = 0;
        int bulletFlags = 0;
        if (node.trigger) {
            flags |= FlagTrigger;
            bulletFlags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        }
        if (b) {
            flags |= FlagHasBody;
            bulletFlags |= btCollisionObject::CF_KINEMATIC_OBJECT;
            // A trigger on a body moves with the transform and is never put to sleep, because
            // Bullet skips the collision test for a pair in which neither object is active.
            o.setActivationState(DISABLE_DEACTIVATION);
            b->triggers.push_back(&node);
        } else {
            bulletFlags |= btCollisionObject::CF_STATIC_OBJECT;
        }
        o.setUserIndex2(flags);
        o.setCollisionFlags(bulletFlags);
        o.setFriction(0.6f);
        // Index, flags and user pointer are all set by now, as PairFilter reads them while this
        // call forms pairs. The group and mask arguments have no influence: the pair filter and
        // the query callbacks replace Bullet's default test of them.
        _bullet->world.addCollisionObject(&o, 1, -1);
    }
    node.placed = true;
}

// Takes a collider out of the world but keeps its node and shape, so Place can put it back. The
// body is still needed during the removal and is cleared only at the end.
void PhysicsWorld::Unplace(ColliderNode& node) {
    if (!node.placed) return;
    BodyNode* b = node.body;
    if (node.object) {
        // Has to come before the removal, since the neighbours are found through the object's
        // broadphase proxy.
        WakeNeighbours(node.object.get());
        _bullet->world.removeCollisionObject(node.object.get());
        node.object.reset();
        if (b) std::erase(b->triggers, &node);
    } else if (b) {
        const int i = node.childIndex;
        // Bullet moves the last child into the freed slot; the list follows.
        b->compound->removeChildShapeByIndex(i);
        b->children[static_cast<std::size_t>(i)] = b->children.back();
        // The moved child learns its new slot. With children A, B, C, removing A gives C, B, and
        // C's index goes from 2 to 0. When the removed child is the last one, it is assigned to
        // itself and then popped.
        b->children[static_cast<std::size_t>(i)]->childIndex = i;
        b->children.pop_back();
        // Cached collision data for this body still refers to the old child numbering, so it is
        // thrown away and rebuilt in the next step.
        if (btBroadphaseProxy* proxy = b->rb->getBroadphaseHandle())
            _bullet->world.getPairCache()->cleanProxyFromPairs(proxy, &_bullet->dispatcher);
        b->massDirty = true;
        RebuildMass(*b);
        RefreshBodyLayers(*b);
        b->rb->activate(true);
    }
    node.placed = false;
    node.body = nullptr;
    node.childIndex = -1;
}

// Wakes whatever has overlapping bounds with the object. Without it, a crate asleep on a removed
// floor would stay hanging in the air. An object that has no proxy has no pairs to wake.
void PhysicsWorld::WakeNeighbours(btCollisionObject* object) {
    btBroadphaseProxy* proxy = object->getBroadphaseHandle();
    if (!proxy) return;
    btBroadphasePairArray& pairs = _bullet->world.getPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
        btBroadphaseProxy* other = pairs[i].m_pProxy0 == proxy   ? pairs[i].m_pProxy1
                                   : pairs[i].m_pProxy1 == proxy ? pairs[i].m_pProxy0
                                                                 : nullptr;
        if (other) static_cast<btCollisionObject*>(other->m_clientObject)->activate(true);
    }
}

// Computes the box from Bullet's pose, so a transform change shows up only after a sync or step.
// When the collider is not placed, the result is false and `min` and `max` are left alone.
bool PhysicsWorld::ColliderBounds(const Collider* collider, Vector3& min, Vector3& max) const {
    const ColliderNode* node = collider->_node;
    if (!node || !node->placed) return false;
    btVector3 lo, hi;
    if (node->object) {
        node->shape->getAabb(node->object->getWorldTransform(), lo, hi);
    } else {
        node->shape->getAabb(node->body->rb->getWorldTransform() * ChildTransform(*node->body, *node), lo,
                             hi);
    }
    min = FromBt(lo);
    max = FromBt(hi);
    return true;
}

Rigidbody* PhysicsWorld::BodyOfCollider(const Collider* collider) const {
    const ColliderNode* node = collider->_node;
    return node && node->body ? node->body->body : nullptr;
}

// ---- bodies ----

btRigidBody* PhysicsWorld::BodyOf(const Rigidbody* body) {
    return body->_node ? body->_node->rb.get() : nullptr;
}

// Registers a body and takes over the colliders below it. The mass is worked out first, because
// the Bullet pose depends on the centre of mass; the body then enters the world, and its kinematic
// state, velocities and colliders follow.
void PhysicsWorld::AddBody(Rigidbody* body) {
    if (body->_node) return;
    Enlist();
    auto* node = new BodyNode();
    node->body = body;
    node->index = static_cast<int>(_bodies.size());
    node->compound = std::make_unique<btCompoundShape>(true, 0);
    btRigidBody::btRigidBodyConstructionInfo info(body->mass(), nullptr, node->compound.get());
    info.m_friction = 0.6f;
    node->rb = std::make_unique<btRigidBody>(info);
    node->rb->setUserPointer(node);
    node->rb->setSleepingThresholds(0.1f, 0.1f);
    node->rb->setUserIndex(0); // the layers of its colliders, as they join
    node->syncedPosition = body->transform()->position();
    node->syncedRotation = body->transform()->rotation();
    body->_node = node;
    _bodies.push_back(node);
    RebuildMass(*node);
    node->rb->setWorldTransform(ToBt(node->syncedPosition, node->syncedRotation) *
                                btTransform(btQuaternion::getIdentity(), ToBt(node->com)));
    // Bullet derives a kinematic body's velocity from the step between its interpolation pose and
    // its current pose. Left at its initial value, the first step would show a jump from the
    // origin.
    node->rb->setInterpolationWorldTransform(node->rb->getWorldTransform());
    _bullet->world.addRigidBody(node->rb.get(), 1, -1);
    UpdateBody(body);
    // RemoveBody stored these values, so a body that is taken out and added again carries on at
    // its old speed. It has to follow UpdateBody, which sets up the kinematic state.
    if (!body->isKinematic()) {
        node->rb->setLinearVelocity(ToBt(body->_velocity));
        node->rb->setAngularVelocity(ToBt(body->_angularVelocity));
    }
    // Colliders below now belong to this body.
    std::vector<Collider*> below;
    body->GetComponentsInChildren<Collider>(false, below);
    for (Collider* c : below)
        if (c->_node && ResolveBody(c) == body) {
            Unplace(*c->_node);
            Place(*c->_node);
        }
}

void PhysicsWorld::RemoveBody(Rigidbody* body) {
    BodyNode* node = body->_node;
    if (!node) return;
    body->_velocity = FromBt(node->rb->getLinearVelocity());
    body->_angularVelocity = FromBt(node->rb->getAngularVelocity());
    // Unplace edits both lists of the node, so the members are copied before the loop. The copy
    // also serves to place them again once the node is gone.
    std::vector<ColliderNode*> members(node->children.begin(), node->children.end());
    members.insert(members.end(), node->triggers.begin(), node->triggers.end());
    for (ColliderNode* m : members)
        Unplace(*m);
    WakeNeighbours(node->rb.get());
    _bullet->world.removeRigidBody(node->rb.get());
    BodyNode* last = _bodies.back();
    _bodies[static_cast<std::size_t>(node->index)] = last;
    last->index = node->index;
    _bodies.pop_back();
    // Must be cleared before the members are placed again, otherwise ResolveBody would hand them
    // back to the body being removed.
    body->_node = nullptr;
    delete node;
    // They fall back to a body above, or become static.
    for (ColliderNode* m : members)
        Place(*m);
    ResetIfEmpty();
}

// Brings the Bullet body in line with the component's kinematic, gravity and mass settings. It can
// be called after any of them changes, and does nothing for an unregistered body.
void PhysicsWorld::UpdateBody(Rigidbody* body) {
    BodyNode* node = body->_node;
    if (!node) return;
    btRigidBody& rb = *node->rb;
    int flags = FlagHasBody | FlagCompound;
    if (body->isKinematic()) {
        rb.setCollisionFlags(rb.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        rb.setActivationState(DISABLE_DEACTIVATION);
        rb.setLinearVelocity(btVector3(0, 0, 0));
        rb.setAngularVelocity(btVector3(0, 0, 0));
    } else {
        flags |= FlagDynamic;
        rb.setCollisionFlags(rb.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        // Bullet's ordinary setter refuses to leave the state that forbids sleeping, so a body
        // that was kinematic has to be forced back to active before it can ever sleep again.
        if (rb.getActivationState() == DISABLE_DEACTIVATION) rb.forceActivationState(ACTIVE_TAG);
        rb.activate(true);
    }
    const bool flagsChanged = rb.getUserIndex2() != flags;
    rb.setUserIndex2(flags);
    rb.setFlags(body->useGravity() ? (rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY)
                                   : (rb.getFlags() | BT_DISABLE_WORLD_GRAVITY));
    node->massDirty = true;
    RebuildMass(*node);
    rb.setGravity(body->useGravity() ? ToBt(g_gravity) : btVector3(0, 0, 0));
    // PairFilter looks at the dynamic flag only when a pair forms. A body that turns dynamic next
    // to a static collider would not get that pair without the refresh.
    if (flagsChanged && rb.getBroadphaseHandle()) _bullet->world.refreshBroadphaseProxy(&rb);
}

// The mask is the union of the children's layers: layers 0 and 3 give 1 | 8 = 9. The proxy is
// refreshed only if the mask changed, since that drops and rebuilds all of the body's pairs.
void PhysicsWorld::RefreshBodyLayers(BodyNode& b) {
    int bits = 0;
    for (const ColliderNode* child : b.children)
        bits |= 1 << (child->layer & 31);
    if (bits == b.rb->getUserIndex()) return;
    b.rb->setUserIndex(bits);
    if (b.rb->getBroadphaseHandle()) _bullet->world.refreshBroadphaseProxy(b.rb.get());
}

// Recomputes centre of mass, mass and inertia if something marked them stale; otherwise it returns
// at once, so it can be called on each step. The object must not move when its centre of mass
// does, so its position is taken before `com` changes and the Bullet pose is derived from it
// again.
void PhysicsWorld::RebuildMass(BodyNode& b) {
    if (!b.massDirty) return;
    b.massDirty = false;
    Rigidbody& body = *b.body;
    const Vector3 objectPosition = ObjectPosition(b);
    Vector3 com = body._centerOfMass;
    if (body._autoCenterOfMass) {
        // Uniform density: each shape weighs by the volume of its box.
        Vector3 sum;
        float total = 0.0f;
        for (ColliderNode* child : b.children) {
            btVector3 lo, hi;
            child->shape->getAabb(btTransform::getIdentity(), lo, hi);
            const btVector3 e = hi - lo;
            // The lower bound keeps a flat or empty box from adding zero weight, so the total
            // stays positive as soon as there is one child. Example: a box of volume 1 at x = 0
            // and one of volume 3 at x = 4 put the centre at 12 / 4 = 3.
            const float volume = std::max(e.x() * e.y() * e.z(), 1e-9f);
            sum += child->position * volume;
            total += volume;
        }
        com = total > 0.0f ? sum / total : Vector3::zero;
    }
    if (!Same(com, b.com)) {
        b.com = com;
        // Every child is placed relative to the centre of mass, so all of them shift. The
        // compound's bounds are recomputed once after the loop instead of once per child.
        for (ColliderNode* child : b.children)
            b.compound->updateChildTransform(child->childIndex, ChildTransform(b, *child), false);
        b.compound->recalculateLocalAabb();
        btTransform t = b.rb->getWorldTransform();
        t.setOrigin(ToBt(objectPosition) + t.getBasis() * ToBt(com));
        b.rb->setWorldTransform(t);
        // Moved together with the world pose, so that the shift of the reference point is not
        // taken for motion.
        b.rb->setInterpolationWorldTransform(t);
    }
    if (body.isKinematic()) {
        // Bullet treats zero mass as immovable: contacts and gravity do not push the body, and it
        // moves only by being given a pose.
        b.rb->setMassProps(0.0f, btVector3(0, 0, 0));
    } else {
        btVector3 inertia(0, 0, 0);
        if (b.children.empty()) {
            const float i = 0.1f * body.mass(); // a solid ball of 0.5 m
            inertia.setValue(i, i, i);
        } else {
            b.compound->calculateLocalInertia(body.mass(), inertia);
        }
        b.rb->setMassProps(body.mass(), inertia);
    }
    b.rb->updateInertiaTensor();
    if (b.rb->getBroadphaseHandle()) _bullet->world.updateSingleAabb(b.rb.get());
}

// Moves the body at once. A null argument keeps that part of Bullet's present pose. Since both
// Bullet poses are set, the jump produces no velocity and sweeps nothing out of the way, unlike
// MoveBody on a kinematic body.
void PhysicsWorld::TeleportBody(Rigidbody* body, const Vector3* position, const Quaternion* rotation) {
    BodyNode* b = body->_node;
    if (!b) return;
    const Vector3 p = position ? *position : ObjectPosition(*b);
    const Quaternion q = rotation ? Quaternion::Normalize(*rotation) : ObjectRotation(*b);
    const btTransform t = ToBt(p, q) * btTransform(btQuaternion::getIdentity(), ToBt(b->com));
    b->rb->setWorldTransform(t);
    b->rb->setInterpolationWorldTransform(t);
    b->rb->activate(true);
    _bullet->world.updateSingleAabb(b->rb.get());
    Transform* tr = body->transform();
    tr->SetPositionAndRotation(p, q);
    // Read back from the transform instead of copying `p` and `q`: passing through the parents'
    // poses can round the values, and the exact comparison in SyncBodies would take the difference
    // for a change from outside.
    b->syncedPosition = tr->position();
    b->syncedRotation = tr->rotation();
}

// Only records the target; SyncBodies applies it in the next step. Of several calls before that
// step the last one counts, separately for position and rotation.
void PhysicsWorld::MoveBody(Rigidbody* body, const Vector3* position, const Quaternion* rotation) {
    BodyNode* b = body->_node;
    if (!b) return;
    if (position) {
        b->movePosition = true;
        b->movePositionTo = *position;
    }
    if (rotation) {
        b->moveRotation = true;
        b->moveRotationTo = Quaternion::Normalize(*rotation);
    }
    b->rb->activate(true);
}

Vector3 PhysicsWorld::CenterOfMassOf(const Rigidbody* body) const {
    return body->_node ? body->_node->com : body->_centerOfMass;
}

// ---- stepping ----

void PhysicsWorld::SyncTransforms() {
    SyncColliders();
    for (BodyNode* b : _bodies) {
        Transform* t = b->body->transform();
        const Vector3 p = t->position();
        const Quaternion q = t->rotation();
        if (Same(p, b->syncedPosition) && Same(q, b->syncedRotation)) continue;
        b->syncedPosition = p;
        b->syncedRotation = q;
        const btTransform bt = ToBt(p, q) * btTransform(btQuaternion::getIdentity(), ToBt(b->com));
        b->rb->setWorldTransform(bt);
        // A kinematic body keeps its old interpolation pose, so the next step still sees the
        // distance covered and can push with the matching velocity.
        if (!b->body->isKinematic()) {
            b->rb->setInterpolationWorldTransform(bt);
            b->rb->activate(true);
        }
        _bullet->world.updateSingleAabb(b->rb.get());
    }
}

// Compares each collider with its node and does the least work that covers the difference: a new
// shape, a new placement, or just a new layer and pose. The checks run from the most to the least
// costly change, and each of the larger ones ends with a full Place, which takes in the smaller
// ones too.
void PhysicsWorld::SyncColliders() {
    for (std::size_t i = 0; i < _colliders.size(); ++i) {
        ColliderNode& n = *_colliders[i];
        Collider& c = *n.collider;
        const Transform* t = c.transform();
        Rigidbody* body = ResolveBody(&c);
        BodyNode* b = body ? body->_node : nullptr;
        if (n.shapeDirty || !Same(t->lossyScale(), n.scale) || (b != nullptr) != n.shapeOnBody) {
            Unplace(n);
            BuildShape(n);
            Place(n);
            continue;
        }
        if (!n.placed) {
            Place(n);
            continue;
        }
        // Covers a collider moved under another body and one switched between solid and trigger.
        // Both change which of the two forms it has or which node it hangs on, but the shape can
        // stay.
        if (b != n.body || c.isTrigger() != n.trigger) {
            Unplace(n);
            Place(n);
            continue;
        }
        const int layer = c.gameObject()->layer();
        const Vector3 offset = c.shapeOffset();
        Vector3 p;
        Quaternion q;
        if (n.object) {
            if (layer != n.layer) {
                n.layer = layer;
                n.object->setUserIndex(1 << (layer & 31));
                _bullet->world.refreshBroadphaseProxy(n.object.get());
            }
            WorldPose(c, offset, p, q);
            if (Same(p, n.position) && Same(q, n.rotation)) continue;
            n.position = p;
            n.rotation = q;
            n.object->setWorldTransform(ToBt(p, q));
            _bullet->world.updateSingleAabb(n.object.get());
        } else {
            if (layer != n.layer) {
                n.layer = layer;
                // Child pairs already found were judged by the old layer.
                _bullet->world.getPairCache()->cleanProxyFromPairs(b->rb->getBroadphaseHandle(),
                                                                   &_bullet->dispatcher);
                RefreshBodyLayers(*b);
            }
            // The pose is relative to the body, so a moving body alone causes no update here; only
            // a child that moved within its body gets past the comparison.
            PoseInBody(c, body->transform(), offset, p, q);
            if (Same(p, n.position) && Same(q, n.rotation)) continue;
            n.position = p;
            n.rotation = q;
            b->compound->updateChildTransform(n.childIndex, ChildTransform(*b, n), true);
            _bullet->world.updateSingleAabb(b->rb.get());
        }
    }
}

void PhysicsWorld::SyncBodies(float dt) {
    for (BodyNode* b : _bodies) {
        Rigidbody& body = *b->body;
        btRigidBody& rb = *b->rb;
        RebuildMass(*b);
        Transform* t = body.transform();
        const Vector3 p = t->position();
        const Quaternion q = t->rotation();
        // A transform that differs from what the world last saw was changed by other code. That
        // pose then replaces Bullet's, and a pending MoveBody target overrides it in turn,
        // separately for position and rotation.
        const bool external = !Same(p, b->syncedPosition) || !Same(q, b->syncedRotation);
        b->moved = external || b->movePosition || b->moveRotation;
        if (b->moved) {
            Vector3 position = external ? p : ObjectPosition(*b);
            Quaternion rotation = external ? q : ObjectRotation(*b);
            if (b->movePosition) position = b->movePositionTo;
            if (b->moveRotation) rotation = b->moveRotationTo;
            b->syncedPosition = p;
            b->syncedRotation = q;
            const btTransform bt =
                ToBt(position, rotation) * btTransform(btQuaternion::getIdentity(), ToBt(b->com));
            rb.setWorldTransform(bt);
            // A kinematic body keeps its previous pose as the interpolation start, so Bullet derives the
            // velocity that pushes what is in the way.
            if (!body.isKinematic()) {
                rb.setInterpolationWorldTransform(bt);
                rb.activate(true);
            }
            _bullet->world.updateSingleAabb(&rb);
        }
        b->movePosition = b->moveRotation = false;
        if (!body.isKinematic() && rb.isActive()) {
            // Dividing instead of subtracting keeps drag from ever reversing the motion, however
            // large it is. A speed of 10 with drag 1 and a step of 0.02 s becomes 10 / 1.02, about
            // 9.80.
            rb.setLinearVelocity(rb.getLinearVelocity() / (1.0f + body.drag() * dt));
            btVector3 w = rb.getAngularVelocity() / (1.0f + body.angularDrag() * dt);
            const float max = body.maxAngularVelocity();
            // Scales the whole vector, so the spin keeps its axis. The squared comparison avoids a
            // square root in the usual case.
            if (w.length2() > max * max) w *= max / w.length();
            rb.setAngularVelocity(w);
        }
        b->startVelocity = rb.getLinearVelocity();
    }
}

// Advances the world by `dt`, which must be positive because the wheels divide by it. Colliders go
// before bodies so that mass and centre of mass are settled when poses are set. Events come last,
// as their hooks may change anything and should find the transforms already written.
void PhysicsWorld::FixedStep(float dt) {
    // The previous pairs are part of the test so that exits are still raised in the step after the
    // last component left.
    if (_colliders.empty() && _bodies.empty() && _wheels.empty() && _previous.empty()) return;
    SyncColliders();
    SyncBodies(dt);
    RunWheels(dt);
    // With zero substeps Bullet makes a single step of exactly `dt`, without accumulating time or
    // interpolating.
    _bullet->world.stepSimulation(dt, 0, dt);
    WriteBack();
    CollectPairs();
    DeliverEvents();
}

void PhysicsWorld::WriteBack() {
    for (BodyNode* b : _bodies) {
        // A sleeping body has not moved, and a kinematic one moves only when told to. Skipping
        // them avoids dirtying transforms needlessly.
        const bool write = b->body->isKinematic() ? b->moved : b->rb->isActive();
        if (!write) continue;
        Transform* t = b->body->transform();
        t->SetPositionAndRotation(ObjectPosition(*b), ObjectRotation(*b));
        // Stores what the transform really holds after the write, so the next step does not
        // mistake this write for a change from outside.
        b->syncedPosition = t->position();
        b->syncedRotation = t->rotation();
    }
    // Queries until the next step see where the bodies went.
    _bullet->world.updateAabbs();
}

// ---- wheels ----

void PhysicsWorld::AddWheel(WheelCollider* wheel) {
    if (wheel->_wheelIndex >= 0) return;
    Enlist();
    wheel->_wheelIndex = static_cast<int>(_wheels.size());
    _wheels.push_back(wheel);
}

// Fills the gap with the last wheel. The removed wheel's index is reset after that, so the case
// where it is itself the last one also ends at -1, the mark for unregistered.
void PhysicsWorld::RemoveWheel(WheelCollider* wheel) {
    if (wheel->_wheelIndex < 0) return;
    WheelCollider* last = _wheels.back();
    _wheels[static_cast<std::size_t>(wheel->_wheelIndex)] = last;
    last->_wheelIndex = wheel->_wheelIndex;
    _wheels.pop_back();
    wheel->_wheelIndex = -1;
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
    if (slip <= c.extremumSlip)
        value = c.extremumValue;
    else if (slip < c.asymptoteSlip)
        value = c.extremumValue + (c.asymptoteValue - c.extremumValue) * (slip - c.extremumSlip) /
                                      (c.asymptoteSlip - c.extremumSlip);
    return value * c.stiffness;
}

// Slows the wheel towards zero without passing it: with a drop of 3, a speed of 2 becomes 0, and a
// speed of -5 becomes -2.
float SpinDown(float omega, float torque, float inertia, float dt) {
    const float drop = torque * dt / inertia;
    if (std::fabs(omega) <= drop) return 0.0f;
    return omega > 0.0f ? omega - drop : omega + drop;
}

} // namespace

// Works in three passes: suspension and drive for each wheel, then friction for all wheels
// together, then spin and slip from the resulting velocities. The impulses change body velocities
// before Bullet's step, so the contact solver already sees them.
void PhysicsWorld::RunWheels(float dt) {
    static thread_local std::vector<WheelStep> steps;
    steps.clear();
    // The floor avoids a division by zero in the sprung mass when gravity is off.
    const float g = std::max(g_gravity.magnitude(), 1e-3f);
    for (std::size_t i = 0; i < _wheels.size(); ++i) {
        WheelCollider& w = *_wheels[i];
        const float radius = w._radius;
        // Inertia of a solid disc, half of mass times radius squared: 20 kg at 0.5 m gives 2.5.
        // The floor protects the divisions by inertia below.
        const float inertia = std::max(0.5f * w._mass * radius * radius, 1e-4f);
        Rigidbody* body = ResolveBody(&w);
        btRigidBody* rb = body ? body->_node->rb.get() : nullptr;
        if (rb && !rb->isActive() && w._motorTorque == 0.0f) continue; // at rest: keep the last contact
        const Transform* t = w.transform();
        const Vector3 up = t->up();
        const Vector3 top = t->TransformPoint(w._center);
        const float travel = w._suspensionDistance;
        RaycastHit hit;
        // The ray runs from the top of the suspension to the lowest point the tyre can reach. It
        // uses the collision matrix's mask for the wheel's layer, ignores triggers and skips the
        // wheel's own body, which it would otherwise hit first.
        const bool grounded = RaycastClosest(
            top, -up, travel + radius, LayerCollisionMask(w.gameObject()->layer()), false, &hit, body, true);
        const float torqueDrag = w._brakeTorque;
        if (!grounded) {
            w._grounded = false;
            w._hit = WheelHit();
            w._suspensionLength = travel;
            // A negative length marks that there was no contact. On landing, the suspension speed
            // is then taken as zero instead of as a jump that would make the damper kick.
            w._lastSuspensionLength = -1.0f;
            w._sprungMass = 0.0f;
            w._omega += w._motorTorque * dt / inertia;
            w._omega = SpinDown(w._omega, torqueDrag + w._dampingRate * std::fabs(w._omega), inertia, dt);
            w._rpm = w._omega * 60.0f / 6.2831853f;
            w._spinAngle = std::fmod(w._spinAngle + w._omega * dt * RAD_TO_DEG, 360.0f);
            continue;
        }
        // Example: travel 0.3, radius 0.4 and a hit at 0.5 leave a suspension length of 0.1. A hit
        // nearer than the radius is clamped to 0, fully compressed.
        const float length = std::clamp(hit.distance() - radius, 0.0f, travel);
        const float speed = w._lastSuspensionLength >= 0.0f ? (length - w._lastSuspensionLength) / dt : 0.0f;
        w._suspensionLength = length;
        w._lastSuspensionLength = length;
        const float rest = travel * (1.0f - w._spring.targetPosition);
        // The spring pushes in proportion to the compression below the rest length. Speed is
        // negative while compressing, so the damper then adds force and takes some away on
        // rebound. The lower limit of zero means that the suspension never pulls the body down.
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
        w._hit = WheelHit{Ref<Collider>(hit.collider()), hit.point(), n, forward, side, force, 0.0f, 0.0f};
        // Without a body, or with a kinematic one, the wheel reports its contact and suspension
        // but applies no forces.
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
        // The drive impulse cannot exceed the grip. A torque of 100 at radius 0.5 over 0.02 s asks
        // for 4; a load of 150 with grip 1 allows 3, so 3 is applied and the wheel counts as
        // slipping.
        if (std::fabs(drive) > forwardGrip) {
            drive = std::copysign(forwardGrip, drive);
            s.slipping = true;
        }
        rb->applyImpulse(s.forward * drive, rel);
        // Brakes and damping share the same grip cap as the drive. This is only an upper bound;
        // the iterations below use as much of it as is needed to stop the motion.
        s.resistLimit =
            std::min((w._brakeTorque + w._dampingRate * std::fabs(w._omega)) / radius * dt, forwardGrip);
        // Taken before the friction passes remove the sideways motion, since it is the measure of
        // the sideways slip reported at the end.
        s.sideSpeed = rb->getVelocityInLocalPoint(rel).dot(s.side);
        // Impulse needed per unit of speed change at this point and direction, including the part
        // that goes into rotating the body.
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
                // The clamp applies to the running total, not to each pass, and only the
                // difference is applied. With a limit of 3 and 2 already given, a wish for 5 in
                // total becomes 3, so 1 is added. A later pass can also take back what an earlier
                // one overdid.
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
            // Motor torque beyond what the grip passes to the ground. Torque 100 against 150 * 1 *
            // 0.5 = 75 leaves 25, which with inertia 2.5 and a step of 0.02 s adds 0.2 rad/s.
            const float excess =
                std::fabs(w._motorTorque) - std::fabs(w._hit.force * s.forwardCap * w._radius);
            omega += std::copysign(std::max(excess, 0.0f) * dt / inertia, w._motorTorque);
            // The floor of 1 m/s in the divisor keeps the slip finite when the vehicle is hardly
            // moving. At standstill the 0.2 rad/s from above at radius 0.5 gives a slip of 0.1.
            slip = (omega * w._radius - vf) / std::max(std::fabs(vf), 1.0f);
        }
        w._omega = omega;
        w._rpm = omega * 60.0f / 6.2831853f;
        w._spinAngle = std::fmod(w._spinAngle + omega * dt * RAD_TO_DEG, 360.0f);
        w._hit.forwardSlip = slip;
        w._hit.sidewaysSlip = s.sideSpeed / std::max(std::fabs(vf), 1.0f);
    }
}

// ---- contacts ----

void PhysicsWorld::CollectPairs() {
    static thread_local std::vector<ManifoldEntry> entries;
    entries.clear();
    _current.clear();
    _contacts.clear();
    btCollisionDispatcher& dispatcher = _bullet->dispatcher;
    const int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const int count = m->getNumContacts();
        for (int j = 0; j < count; ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            ColliderNode* a = NodeOf(m->getBody0(), pt.m_index0);
            ColliderNode* b = NodeOf(m->getBody1(), pt.m_index1);
            // The first point close enough decides which pair the manifold belongs to, and the
            // loop stops there. A manifold whose points are all beyond the limit leaves no entry,
            // so near misses raise no events.
            if (!a || !b) break;
            const float limit = (a->trigger || b->trigger) ? TRIGGER_OFFSET : CONTACT_OFFSET;
            if (pt.getDistance() > limit) continue;
            const bool swapped = b->collider->GetInstanceID() < a->collider->GetInstanceID();
            entries.push_back(swapped ? ManifoldEntry{b, a, i, true} : ManifoldEntry{a, b, i, false});
            break;
        }
    }
    // Sorts by ids and not by addresses, so that events come in an order that does not depend on
    // memory layout. The manifold number as last key does the same for contact points within a
    // pair.
    std::sort(entries.begin(), entries.end(), [](const ManifoldEntry& x, const ManifoldEntry& y) {
        const int ax = x.a->collider->GetInstanceID(), ay = y.a->collider->GetInstanceID();
        if (ax != ay) return ax < ay;
        const int bx = x.b->collider->GetInstanceID(), by = y.b->collider->GetInstanceID();
        if (bx != by) return bx < by;
        return x.manifold < y.manifold;
    });
    for (std::size_t i = 0; i < entries.size();) {
        std::size_t end = i;
        while (end < entries.size() && entries[end].a == entries[i].a && entries[end].b == entries[i].b)
            ++end;
        ColliderNode* a = entries[i].a;
        ColliderNode* b = entries[i].b;
        PairRecord rec;
        rec.a = a->collider;
        rec.b = b->collider;
        rec.idA = a->collider->GetInstanceID();
        rec.idB = b->collider->GetInstanceID();
        rec.bodyA = a->body ? a->body->body : nullptr;
        rec.bodyB = b->body ? b->body->body : nullptr;
        rec.trigger = a->trigger || b->trigger;
        const btVector3 va = a->body ? a->body->startVelocity : btVector3(0, 0, 0);
        const btVector3 vb = b->body ? b->body->startVelocity : btVector3(0, 0, 0);
        // Seen from a; DeliverEvents negates it for b. If a moves at +3 and b stands still, the
        // value is -3.
        rec.relativeA = FromBt(vb - va);
        if (!rec.trigger) {
            // One copy of the points per side, each with its normal pointing at the receiver.
            for (int side = 0; side < 2; ++side) {
                (side == 0 ? rec.contactsA : rec.contactsB) = static_cast<int>(_contacts.size());
                for (std::size_t e = i; e < end; ++e) {
                    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(entries[e].manifold);
                    // Bullet's normal points from body1 to body0.
                    const bool towardsA = !entries[e].swapped;
                    for (int j = 0; j < m->getNumContacts(); ++j) {
                        const btManifoldPoint& pt = m->getContactPoint(j);
                        if (pt.getDistance() > CONTACT_OFFSET) continue;
                        ContactPoint cp;
                        cp.point = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
                        const Vector3 normalA = FromBt(towardsA ? pt.m_normalWorldOnB : -pt.m_normalWorldOnB);
                        cp.normal = side == 0 ? normalA : -normalA;
                        cp.thisCollider = side == 0 ? a->collider : b->collider;
                        cp.otherCollider = side == 0 ? b->collider : a->collider;
                        cp.separation = pt.getDistance();
                        _contacts.push_back(cp);
                    }
                }
            }
            // Both sides got the same number of points, so half of what was appended is the count
            // for each. With 4 points the offsets are n and n + 4, and the count is 8 / 2 = 4.
            rec.contactCount = (static_cast<int>(_contacts.size()) - rec.contactsA) / 2;
        }
        _current.push_back(std::move(rec));
        i = end;
    }
}

namespace {

const char* HookName(PendingEvent::Kind kind, bool trigger) {
    static const char* names[2][3] = {{"OnCollisionEnter", "OnCollisionStay", "OnCollisionExit"},
                                      {"OnTriggerEnter", "OnTriggerStay", "OnTriggerExit"}};
    // The columns follow the order of PendingEvent::Kind, so the two must be changed together.
    return names[trigger ? 1 : 0][kind];
}

// Collects handles rather than raw pointers, because a hook may destroy a component that is still
// waiting for its turn. Components without contact hooks are left out.
void Gather(GameObject* go, std::vector<Ref<Component>>& out) {
    for (Component* c : go->components())
        if (c->HasHook(HookContacts)) out.emplace_back(c);
}

} // namespace

// Compares the pairs of this step with those of the last and calls the hooks. All events are
// settled before the first hook runs, so nothing a hook does can alter which events this step
// raises.
void PhysicsWorld::DeliverEvents() {
    _events.clear();
    auto key = [](const PairRecord& r) { return std::pair<int, int>(r.idA, r.idB); };
    std::size_t p = 0, c = 0;
    // Merges two lists sorted by the same key. A key found only in the previous list is an exit,
    // one found only in the current list is an enter, and one in both is a stay. Previous {1-2,
    // 1-5} and current {1-5, 3-4} give exit 1-2, stay 1-5, enter 3-4.
    while (p < _previous.size() || c < _current.size()) {
        if (c == _current.size() || (p < _previous.size() && key(_previous[p]) < key(_current[c]))) {
            _events.push_back({PendingEvent::Exit, _previous[p++], false});
        } else if (p == _previous.size() || key(_current[c]) < key(_previous[p])) {
            _events.push_back({PendingEvent::Enter, _current[c++], true});
        } else {
            // A collider that switched between solid and trigger ends one kind of contact and
            // begins the other, so each kind of hook gets a matching enter and exit.
            if (_previous[p].trigger != _current[c].trigger) {
                _events.push_back({PendingEvent::Exit, _previous[p], false});
                _events.push_back({PendingEvent::Enter, _current[c], true});
            } else {
                _events.push_back({PendingEvent::Stay, _current[c], true});
            }
            ++p;
            ++c;
        }
    }
    // Today's pairs become the base for the next comparison. The old list is left in `_current`,
    // which CollectPairs clears before use.
    std::swap(_previous, _current);

    // Hooks may destroy or change anything: every handle is checked again before each call.
    for (std::size_t e = 0; e < _events.size(); ++e) {
        const PendingEvent& ev = _events[e];
        for (int side = 0; side < 2; ++side) {
            Collider* self = side == 0 ? ev.pair.a.get() : ev.pair.b.get();
            Collider* other = side == 0 ? ev.pair.b.get() : ev.pair.a.get();
            if (!self || !other) break;
            _targets.clear();
            Gather(self->gameObject(), _targets);
            Rigidbody* body = side == 0 ? ev.pair.bodyA.get() : ev.pair.bodyB.get();
            // The body's object hears about contacts of the colliders below it. If the collider
            // sits on that same object, its components are already listed and must not be called
            // twice.
            if (body && body->gameObject() != self->gameObject()) Gather(body->gameObject(), _targets);
            const char* hook = HookName(ev.kind, ev.pair.trigger);
            std::span<const ContactPoint> contacts;
            if (ev.withContacts && ev.pair.contactCount > 0)
                contacts = std::span<const ContactPoint>(_contacts).subspan(
                    static_cast<std::size_t>(side == 0 ? ev.pair.contactsA : ev.pair.contactsB),
                    static_cast<std::size_t>(ev.pair.contactCount));
            const Collision collision(other, contacts, side == 0 ? ev.pair.relativeA : -ev.pair.relativeA);
            for (std::size_t k = 0; k < _targets.size(); ++k) {
                Component* target = _targets[k].get();
                // Fetched again for each target, because an earlier hook in this loop may have
                // destroyed the other collider.
                other = side == 0 ? ev.pair.b.get() : ev.pair.a.get();
                if (!other) break;
                if (!target || !target->isActiveAndEnabled()) continue;
                detail::CallHook(*target, hook, [&] {
                    if (ev.pair.trigger) {
                        if (ev.kind == PendingEvent::Enter)
                            target->OnTriggerEnter(other);
                        else if (ev.kind == PendingEvent::Stay)
                            target->OnTriggerStay(other);
                        else
                            target->OnTriggerExit(other);
                    } else {
                        if (ev.kind == PendingEvent::Enter)
                            target->OnCollisionEnter(collision);
                        else if (ev.kind == PendingEvent::Stay)
                            target->OnCollisionStay(collision);
                        else
                            target->OnCollisionExit(collision);
                    }
                });
            }
        }
    }
    _targets.clear();
}

// ---- geometry ----

namespace {

// Appends world-space triangles to the caller's buffers. It holds references only, so it must not
// outlive the call that created it.
struct TriangleSink : btTriangleCallback {
    const btTransform& world;
    bool upwards; // height fields: every face up
    std::vector<Vector3>& vertices;
    std::vector<int>& indices;
    TriangleSink(const btTransform& w, bool up, std::vector<Vector3>& v, std::vector<int>& i)
        : world(w), upwards(up), vertices(v), indices(i) {}

    void Add(const btVector3& a, const btVector3& b, const btVector3& c) {
        // Indices count from what the buffer already holds, so results of several colliders and
        // calls can share one buffer. Corners are not shared between triangles; each one adds
        // three vertices.
        const int base = static_cast<int>(vertices.size());
        vertices.push_back(FromBt(world * a));
        vertices.push_back(FromBt(world * b));
        vertices.push_back(FromBt(world * c));
        indices.insert(indices.end(), {base, base + 1, base + 2});
    }
    void processTriangle(btVector3* t, int, int) override {
        const btVector3 n = (t[1] - t[0]).cross(t[2] - t[0]);
        // Swapping two corners reverses the winding and so the normal. The test rotates the normal
        // into world space first, since up is meant in the world and not in the shape's frame.
        if (upwards && (world.getBasis() * n).y() < 0.0f)
            Add(t[0], t[2], t[1]);
        else
            Add(t[0], t[1], t[2]);
    }
};

} // namespace

void PhysicsWorld::AppendStaticTriangles(int layerMask, std::vector<Vector3>& vertices,
                                         std::vector<int>& indices) const {
    for (const ColliderNode* n : _colliders) {
        // Leaves only solid colliders without a body: compound children have no object of their
        // own, and a trigger riding on a body has one but also a body.
        if (!n->placed || !n->object || n->body || n->trigger) continue;
        if (((layerMask >> (n->layer & 31)) & 1) == 0) continue;
        const btTransform& world = n->object->getWorldTransform();
        const btCollisionShape* shape = n->shape.get();
        if (shape->isConvex()) {
            // Convex shapes such as spheres have no triangles, so a hull of points approximates
            // them. Its winding is not relied on; each triangle is turned outward by comparing its
            // normal with the direction from the shape's origin to its middle.
            btShapeHull hull(static_cast<const btConvexShape*>(shape));
            hull.buildHull(shape->getMargin());
            const btVector3* v = hull.getVertexPointer();
            const unsigned int* idx = hull.getIndexPointer();
            TriangleSink sink(world, false, vertices, indices);
            for (int t = 0; t + 2 < hull.numIndices(); t += 3) {
                const btVector3 a = v[idx[t]], b = v[idx[t + 1]], c = v[idx[t + 2]];
                // Outward: away from the shape's centre.
                if ((b - a).cross(c - a).dot((a + b + c) / 3.0f) < 0.0f)
                    sink.Add(a, c, b);
                else
                    sink.Add(a, b, c);
            }
        } else if (shape->isConcave()) {
            TriangleSink sink(world, shape->getShapeType() == TERRAIN_SHAPE_PROXYTYPE, vertices, indices);
            const btVector3 big(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
            static_cast<const btConcaveShape*>(shape)->processAllTriangles(&sink, -big, big);
        }
    }
}

// ---- queries ----

float PhysicsWorld::RayLimit(const Vector3& from, float maxDistance) const {
    btVector3 lo, hi;
    _bullet->broadphase.getBroadphaseAabb(lo, hi);
    const btVector3 o = ToBt(from);
    const btVector3 far(std::max(std::fabs(lo.x() - o.x()), std::fabs(hi.x() - o.x())),
                        std::max(std::fabs(lo.y() - o.y()), std::fabs(hi.y() - o.y())),
                        std::max(std::fabs(lo.z() - o.z()), std::fabs(hi.z() - o.z())));
    return std::min(maxDistance, far.length() + 1.0f);
}

bool PhysicsWorld::RaycastClosest(const Vector3& from, const Vector3& direction, float maxDistance,
                                  int layerMask, bool hitTriggers, RaycastHit* hit,
                                  const Rigidbody* ignoreBody, bool exact) {
    const Vector3 dir = direction.normalized();
    // Written as a negated comparison so that a NaN distance is refused as well as a negative one.
    if (!(maxDistance >= 0.0f) || dir.sqrMagnitude() == 0.0f || _colliders.empty()) return false;
    const float length = RayLimit(from, maxDistance);
    const btVector3 a = ToBt(from), b = ToBt(from + dir * length);
    ClosestRay cb(QueryFilter{layerMask, hitTriggers, ignoreBody ? ignoreBody->_node : nullptr}, exact);
    _bullet->world.rayTest(a, b, cb);
    if (!cb.node) return false;
    if (hit)
        *hit = RaycastHit(cb.node->collider, FromBt(a.lerp(b, cb.m_closestHitFraction)),
                          FromBt(cb.normal.normalized()), cb.m_closestHitFraction * length);
    return true;
}

// Writes straight into the caller's buffer while Bullet reports hits, so entries are unsorted and
// hold fractions until Finish has run. The returned count never exceeds `capacity`.
int PhysicsWorld::RaycastAll(const Vector3& from, const Vector3& direction, float maxDistance, int layerMask,
                             bool hitTriggers, RaycastHit* results, int capacity) {
    const Vector3 dir = direction.normalized();
    if (capacity <= 0 || !(maxDistance >= 0.0f) || dir.sqrMagnitude() == 0.0f || _colliders.empty()) return 0;
    const float length = RayLimit(from, maxDistance);
    const btVector3 a = ToBt(from), b = ToBt(from + dir * length);
    AllRay cb(HitCollector{QueryFilter{layerMask, hitTriggers, nullptr}, results, capacity}, a, b);
    _bullet->world.rayTest(a, b, cb);
    cb.collector.Finish(length);
    return cb.collector.count;
}

int PhysicsWorld::SphereCastAll(const Vector3& from, float radius, const Vector3& direction,
                                float maxDistance, int layerMask, bool hitTriggers, RaycastHit* results,
                                int capacity) {
    const Vector3 dir = direction.normalized();
    if (capacity <= 0 || !(maxDistance >= 0.0f) || dir.sqrMagnitude() == 0.0f || _colliders.empty()) return 0;
    // A sweep needs some length to have a direction, so a zero distance still covers a tenth of a
    // millimetre and can find what the sphere already touches.
    const float length = std::max(RayLimit(from, maxDistance), 1e-4f);
    btSphereShape sphere(radius);
    const btTransform a(btQuaternion::getIdentity(), ToBt(from));
    const btTransform b(btQuaternion::getIdentity(), ToBt(from + dir * length));
    AllSweep cb(HitCollector{QueryFilter{layerMask, hitTriggers, nullptr}, results, capacity});
    _bullet->world.convexSweepTest(&sphere, a, b, cb, 0.0f);
    cb.collector.Finish(length);
    // What the sphere starts in is met at once: at the start, facing back along the sweep.
    for (int i = 0; i < cb.collector.count; ++i)
        if (results[i].distance() == 0.0f) {
            results[i].SetPoint(from);
            results[i].SetNormal(-dir);
        }
    return cb.collector.count;
}

// Tests a temporary object that is never added to the world, so it leaves no pairs or events
// behind. For a sphere only `halfExtents.x` is used, as the radius. Sizes are raised to at least
// 1e-4, so a zero extent still gives Bullet a shape with volume.
void PhysicsWorld::OverlapImpl(bool sphere, const Vector3& center, const Vector3& halfExtents,
                               const Quaternion& orientation, int layerMask, bool hitTriggers, void* context,
                               OverlapSink sink) {
    if (_colliders.empty()) return;
    btSphereShape ball(std::max(halfExtents.x, 1e-4f));
    btBoxShape box(ToBt(Vector3::Max(halfExtents, Vector3(1e-4f, 1e-4f, 1e-4f))));
    btCollisionObject probe;
    probe.setCollisionShape(sphere ? static_cast<btCollisionShape*>(&ball) : &box);
    probe.setWorldTransform(ToBt(center, Quaternion::Normalize(orientation)));
    OverlapCallback cb(QueryFilter{layerMask, hitTriggers, nullptr}, &probe, context, sink);
    _bullet->world.contactTest(&probe, cb);
}

} // namespace Engine
