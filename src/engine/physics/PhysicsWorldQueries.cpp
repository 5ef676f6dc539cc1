/*
 * Answers ray, sphere sweep and overlap queries against the Bullet world, and exports static
 * colliders as triangles. A query builds a Bullet callback around a QueryFilter, which rejects
 * whole objects early and single colliders later, once NodeOf has resolved a compound's child.
 * Rays and sweeps collect hits as fractions of the cast length and turn them into distances at the
 * end. Overlaps walk the broadphase with a reused stack and test candidates against a temporary
 * probe, passing colliders to a sink that can stop the query.
 */
#include "engine/physics/PhysicsWorld.h"

#include "engine/core/StepProfile.h"

#include "engine/physics/PhysicsMath.h"
#include "engine/physics/PhysicsWorldNodes.h"
#include "engine/physics/RaycastHit.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"

#include <BulletCollision/CollisionShapes/btShapeHull.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

namespace Engine {

namespace detail {

namespace {

// For compound shapes Bullet reports the child's index in the triangle field. Without shape info
// the result is -1, which NodeOf resolves to the first child of a compound and ignores for other
// objects.
int ChildIndexOf(const btCollisionWorld::LocalShapeInfo* info) {
    return info ? info->m_triangleIndex : -1;
}

// Query filtering: layer of the collider's own object, trigger rule, an optional body to skip.
struct QueryFilter {
    int layerMask;
    bool hitTriggers;
    const BodyNode* ignore;

    // The coarse test, made before any shape is examined. Passing a compound here only means that
    // some child might qualify, so callers must still run Node on the collider they resolve.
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
        // Compares the owning body, so triggers that ride on the ignored body are skipped along
        // with its solid children.
        if (ignore && node->body == ignore) return false;
        // Masking with 31 keeps the shift within the width of the int. For layer 3 and mask 8, (8
        // >> 3) & 1 is 1, so the collider passes.
        return ((layerMask >> (node->collider->gameObject()->layer() & 31)) & 1) != 0;
    }
};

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
        // Returning the unchanged fraction for a rejected collider keeps the ray at its present
        // length, so a filtered child cannot hide something behind it.
        if (!filter.Node(n) || r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        node = n;
        // Bullet may report the normal in the object's own frame; the basis alone rotates it to
        // world space, since a direction must not be translated.
        normal = normalInWorldSpace
                     ? r.m_hitNormalLocal
                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // The returned fraction shortens the ray for the rest of the traversal, letting Bullet
        // discard anything farther away.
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

    void Add(ColliderNode* n, float fraction, const btVector3& point, const btVector3& normal) {
        if (!filter.Node(n)) return;
        Collider* c = n->collider;
        // One collider can be hit several times, for example on different triangles of a mesh. It
        // keeps a single entry, which only a nearer hit replaces.
        for (int i = 0; i < count; ++i) {
            if (results[i].collider() != c) continue;
            if (fraction < results[i].distance())
                results[i] = RaycastHit(c, FromBt(point), FromBt(normal), fraction);
            return;
        }
        int slot = count;
        // A full buffer gives up its farthest entry, and only to a strictly nearer hit. With
        // capacity 2 and fractions 0.2 and 0.7 stored, a hit at 0.5 replaces 0.7, while one at 0.8
        // is dropped.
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

// Needs both end points because Bullet's ray result carries only a fraction, from which the hit
// point is interpolated.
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
        // The closest fraction is never lowered here, so the sweep keeps its full length and
        // colliders behind the first hit are reported too.
        return m_closestHitFraction;
    }
};

struct OverlapCallback : btCollisionWorld::ContactResultCallback {
    QueryFilter filter;
    const btCollisionObject* probe;
    void* context;
    bool (*sink)(void*, Collider*);
    bool done = false;

    OverlapCallback(const QueryFilter& f, const btCollisionObject* p, void* c, bool (*s)(void*, Collider*))
        : filter(f), probe(p), context(c), sink(s) {}

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        // Bullet can report points that are still separated; only touching or penetrating ones
        // count as overlap. Once the sink has asked to stop, further points are ignored.
        if (done || cp.getDistance() > 0.0f) return 0;
        // Bullet may put the probe on either side of the pair, so the collider is looked up on
        // whichever side is not the probe.
        const bool probeFirst = w0->getCollisionObject() == probe;
        ColliderNode* n =
            probeFirst ? NodeOf(w1->getCollisionObject(), index1) : NodeOf(w0->getCollisionObject(), index0);
        // Runs per contact point, so a collider that touches the probe at several points can reach
        // the sink more than once. The sink returns false to end the query.
        if (filter.Node(n) && !sink(context, n->collider)) done = true;
        return 0;
    }
};

// Each object whose box the probe's box touches, tested against the probe. A body's colliders are tested
// one by one through a stand-in object, as if each stood alone: Bullet's compound test allocates per call.
struct OverlapCandidates : btBroadphaseAabbCallback {
    btCollisionWorld& world;
    OverlapCallback& result;
    btCollisionObject* probe;
    btCollisionObject part;

    OverlapCandidates(btCollisionWorld& w, OverlapCallback& r, btCollisionObject* p)
        : world(w), result(r), probe(p) {
        part.setUserIndex2(0); // a collider of its own (Bullet's default, -1, has every flag)
    }

    bool process(const btBroadphaseProxy* proxy) override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        // AabbLeaves discards the return value and the tree walk goes on, so this check is what
        // makes the remaining leaves cheap after a stop.
        if (result.done) return false;
        if (o == probe || !result.filter.Object(o)) return true;
        if (!(o->getUserIndex2() & FlagCompound)) {
            world.contactPairTest(probe, o, result);
            return !result.done;
        }
        const auto* body = static_cast<const BodyNode*>(o->getUserPointer());
        for (ColliderNode* child : body->children) {
            if (result.done) break;
            if (!result.filter.Node(child)) continue;
            part.setCollisionShape(child->shape.get());
            // The object's transform sits at the body's centre of mass, and ChildTransform
            // subtracts that same offset from the child's position, so the product is the child's
            // world pose.
            part.setWorldTransform(o->getWorldTransform() * ChildTransform(*body, *child));
            part.setUserPointer(child);
            world.contactPairTest(probe, &part, result);
        }
        return !result.done;
    }
};

// Hands each leaf the box touches to the query's callback.
struct AabbLeaves : btDbvt::ICollide {
    btBroadphaseAabbCallback& callback;
    explicit AabbLeaves(btBroadphaseAabbCallback& c) : callback(c) {}
    void Process(const btDbvtNode* leaf) override {
        callback.process(static_cast<btBroadphaseProxy*>(leaf->data));
    }
};

} // namespace

// The traversal stack is a member shared by all calls, so a callback must not start another
// aabbTest on the same broadphase while one is running.
void Broadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax,
                          btBroadphaseAabbCallback& callback) {
    AabbLeaves leaves(callback);
    const ATTRIBUTE_ALIGNED16(btDbvtVolume) bounds = btDbvtVolume::FromMM(aabbMin, aabbMax);
    // Bullet's dynamic tree broadphase keeps moving and resting objects in separate trees; both
    // have to be searched.
    for (btDbvt& set : m_sets)
        set.collideTVNoStackAlloc(set.m_root, bounds, aabbStack, leaves);
}

} // namespace detail

using namespace detail;

// ---- geometry ----

namespace {

struct TriangleSink : btTriangleCallback {
    const btTransform& world;
    bool upwards; // height fields: every face up
    std::vector<Vector3>& vertices;
    std::vector<int>& indices;
    TriangleSink(const btTransform& w, bool up, std::vector<Vector3>& v, std::vector<int>& i)
        : world(w), upwards(up), vertices(v), indices(i) {}

    void Add(const btVector3& a, const btVector3& b, const btVector3& c) {
        // Indices start from the current vertex count, so triangles can be appended to buffers
        // that already hold geometry. Each triangle gets three vertices of its own; none are
        // shared.
        const int base = static_cast<int>(vertices.size());
        vertices.push_back(FromBt(world * a));
        vertices.push_back(FromBt(world * b));
        vertices.push_back(FromBt(world * c));
        indices.insert(indices.end(), {base, base + 1, base + 2});
    }
    void processTriangle(btVector3* t, int, int) override {
        const btVector3 n = (t[1] - t[0]).cross(t[2] - t[0]);
        // The face normal is judged after rotation into world space. Exchanging the second and
        // third corner reverses the winding and so turns the face upwards.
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
        // Only placed, solid colliders that stand alone are exported; anything attached to a body
        // can move, and triggers are not surfaces.
        if (!n->placed || !n->object || n->body || n->trigger) continue;
        if (((layerMask >> (n->layer & 31)) & 1) == 0) continue;
        const btTransform& world = n->object->getWorldTransform();
        const btCollisionShape* shape = n->shape.get();
        if (shape->isConvex()) {
            // Convex shapes have no triangle list of their own, so a hull is built from them in
            // local space and the sink applies the world transform.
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
            // Concave shapes visit the triangles within a given box, so a box of practically
            // unlimited size fetches them all.
            const btVector3 big(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
            static_cast<const btConcaveShape*>(shape)->processAllTriangles(&sink, -big, big);
        }
    }
}

// ---- queries ----

std::span<RaycastHit> PhysicsWorld::HitScratch() {
    // The buffer only grows, while the span covers just the present collider count. That is enough
    // for a complete result, as HitCollector stores one hit per collider. A later call reuses the
    // memory, so results must be consumed first.
    if (_hitScratch.size() < _colliders.size()) _hitScratch.resize(_colliders.size());
    return {_hitScratch.data(), _colliders.size()};
}

std::span<Collider*> PhysicsWorld::ColliderScratch() {
    if (_colliderScratch.size() < _colliders.size()) _colliderScratch.resize(_colliders.size());
    return {_colliderScratch.data(), _colliders.size()};
}

// Shortens a cast to what can still hit something, which also makes an infinite maxDistance usable
// as an end point. The bound is the distance to the farthest corner of the world's box plus 1.
// From the origin, with a box from -10 to 10 on each axis, that is about 17.32 + 1 = 18.32; a
// maxDistance of 5 stays 5.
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
    // Written as a negated comparison so that NaN is refused along with negative distances. A
    // direction that normalizes to zero gives no ray to cast.
    if (!(maxDistance >= 0.0f) || dir.sqrMagnitude() == 0.0f || _colliders.empty()) return false;
    const float length = RayLimit(from, maxDistance);
    const btVector3 a = ToBt(from), b = ToBt(from + dir * length);
    ClosestRay cb(QueryFilter{layerMask, hitTriggers, ignoreBody ? ignoreBody->_node : nullptr}, exact);
    {
        const QueryClock clock;
        _bullet->world.rayTest(a, b, cb);
    }
    if (!cb.node) return false;
    // The caller may pass null to learn only whether something was hit. The ray is exactly
    // `length` long, so fraction times length is the distance in world units.
    if (hit)
        *hit = RaycastHit(cb.node->collider, FromBt(a.lerp(b, cb.m_closestHitFraction)),
                          FromBt(cb.normal.normalized()), cb.m_closestHitFraction * length);
    return true;
}

int PhysicsWorld::RaycastAll(const Vector3& from, const Vector3& direction, float maxDistance, int layerMask,
                             bool hitTriggers, RaycastHit* results, int capacity) {
    const Vector3 dir = direction.normalized();
    // A capacity of zero must stop here: HitCollector would otherwise treat the empty buffer as
    // full and read its first slot.
    if (capacity <= 0 || !(maxDistance >= 0.0f) || dir.sqrMagnitude() == 0.0f || _colliders.empty()) return 0;
    const float length = RayLimit(from, maxDistance);
    const btVector3 a = ToBt(from), b = ToBt(from + dir * length);
    AllRay cb(HitCollector{QueryFilter{layerMask, hitTriggers, nullptr}, results, capacity}, a, b);
    {
        const QueryClock clock;
        _bullet->world.rayTest(a, b, cb);
    }
    cb.collector.Finish(length);
    return cb.collector.count;
}

int PhysicsWorld::SphereCastAll(const Vector3& from, float radius, const Vector3& direction,
                                float maxDistance, int layerMask, bool hitTriggers, RaycastHit* results,
                                int capacity) {
    const Vector3 dir = direction.normalized();
    if (capacity <= 0 || !(maxDistance >= 0.0f) || dir.sqrMagnitude() == 0.0f || _colliders.empty()) return 0;
    // Keeps start and end apart even for a maxDistance of 0, so the sweep always has a direction.
    const float length = std::max(RayLimit(from, maxDistance), 1e-4f);
    btSphereShape sphere(radius);
    const btTransform a(btQuaternion::getIdentity(), ToBt(from));
    const btTransform b(btQuaternion::getIdentity(), ToBt(from + dir * length));
    AllSweep cb(HitCollector{QueryFilter{layerMask, hitTriggers, nullptr}, results, capacity});
    {
        const QueryClock clock;
        _bullet->world.convexSweepTest(&sphere, a, b, cb, 0.0f);
    }
    cb.collector.Finish(length);
    // What the sphere starts in is met at once: at the start, facing back along the sweep.
    for (int i = 0; i < cb.collector.count; ++i)
        if (results[i].distance() == 0.0f) {
            results[i].SetPoint(from);
            results[i].SetNormal(-dir);
        }
    return cb.collector.count;
}

void PhysicsWorld::OverlapImpl(bool sphere, const Vector3& center, const Vector3& halfExtents,
                               const Quaternion& orientation, int layerMask, bool hitTriggers, void* context,
                               OverlapSink sink) {
    if (_colliders.empty()) return;
    // For a sphere only the x component is used, as its radius. Both shapes get a minimum size, so
    // a query with zero extents still has a volume to test.
    btSphereShape ball(std::max(halfExtents.x, 1e-4f));
    btBoxShape box(ToBt(Vector3::Max(halfExtents, Vector3(1e-4f, 1e-4f, 1e-4f))));
    btCollisionObject probe;
    probe.setCollisionShape(sphere ? static_cast<btCollisionShape*>(&ball) : &box);
    // The orientation is normalized first because a quaternion of another length would not
    // describe a pure rotation.
    probe.setWorldTransform(ToBt(center, Quaternion::Normalize(orientation)));
    OverlapCallback cb(QueryFilter{layerMask, hitTriggers, nullptr}, &probe, context, sink);
    OverlapCandidates candidates(_bullet->world, cb, &probe);
    btVector3 lo, hi;
    probe.getCollisionShape()->getAabb(probe.getWorldTransform(), lo, hi);
    // The probe is never added to the world; its box alone selects the candidates, and each of
    // these is then tested exactly against the probe's shape.
    _bullet->broadphase.aabbTest(lo, hi, candidates);
}

} // namespace Engine
