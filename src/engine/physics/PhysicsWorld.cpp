#include "engine/physics/PhysicsWorld.h"

#include "engine/core/MainThread.h"
#include "engine/core/StepProfile.h"
#include "engine/physics/PhysicsMath.h"
#include "engine/physics/PhysicsSettings.h"
#include "engine/physics/PhysicsWorldNodes.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <btBulletDynamicsCommon.h>

#include <bit>
#include <stdexcept>
#include <string>

namespace Engine {

namespace detail {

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

} // namespace

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
    auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
    if (!MasksCollide(o0->getUserIndex(), o1->getUserIndex())) return false;
    const int f0 = o0->getUserIndex2(), f1 = o1->getUserIndex2();
    if (!((f0 | f1) & FlagHasBody)) return false;
    if (!((f0 | f1) & FlagTrigger) && !((f0 | f1) & FlagDynamic)) return false;
    const void* k0 = BodyKey(o0);
    return !(k0 && k0 == BodyKey(o1));
}

Bullet::Bullet() {
    world.getPairCache()->setOverlapFilterCallback(&filter);
    gCompoundChildShapePairCallback = &ChildLayersCollide;
    gCompoundCompoundChildShapePairCallback = &ChildLayersCollide;
    world.setGravity(ToBt(g_gravity));
    // Static objects are refreshed by hand when they move.
    world.setForceUpdateAllAabbs(false);
}

void Bullet::Reset() {
    // The broadphase forgets its trees, counters and proxy ids only when it holds nothing; the solver
    // restarts its random sequence. The rest keeps no state between steps once empty.
    broadphase.resetPool(&dispatcher);
    solver.reset();
}

} // namespace detail

using namespace detail;

namespace {

// The key the world keeps its physics under.
const char s_serviceKey = 0;

// Not owned: each physics world adds itself while it lives. Never destroyed, so a world that goes during
// static destruction still finds it.
std::vector<PhysicsWorld*>& Live() {
    static auto* live = new std::vector<PhysicsWorld*>();
    return *live;
}

} // namespace

PhysicsWorld& PhysicsWorld::Of(World& world) {
    if (PhysicsWorld* found = Find(world)) return *found;
    return static_cast<PhysicsWorld&>(world.AddService(&s_serviceKey, std::make_unique<PhysicsWorld>(world)));
}

PhysicsWorld* PhysicsWorld::Find(const World& world) {
    return static_cast<PhysicsWorld*>(world.FindService(&s_serviceKey));
}

PhysicsWorld* PhysicsWorld::Current() {
    World* world = World::Current();
    return world ? Find(*world) : nullptr;
}

PhysicsWorld& PhysicsWorld::For(const Component& member) {
    World* world = nullptr;
    if (const GameObject* go = member.gameObject(); go && go->scene()) world = go->scene()->world();
    if (!world) world = World::Current();
    if (!world)
        throw std::logic_error("PhysicsWorld: '" + (member.gameObject() ? member.gameObject()->name() : "?") +
                               "' belongs to no world");
    return Of(*world);
}

void PhysicsWorld::RefreshAllGravity() {
    for (PhysicsWorld* world : Live())
        world->RefreshGravity();
}

void PhysicsWorld::RefreshAllFilters() {
    for (PhysicsWorld* world : Live())
        world->RefreshFilters();
}

PhysicsWorld::PhysicsWorld(World& world) : _world(&world), _bullet(std::make_unique<Bullet>()) {
    Live().push_back(this);
}

PhysicsWorld::~PhysicsWorld() {
    std::erase(Live(), this);
    if (_player) _player->RemoveService(this);
    // Members still here (their world went without destroying them) forget this world; Bullet lets go of
    // their objects before either is freed.
    for (BodyNode* b : _bodies) {
        _bullet->world.removeRigidBody(b->rb.get());
        b->body->_node = nullptr;
        b->body->_world = nullptr;
    }
    for (ColliderNode* n : _colliders) {
        if (n->object) _bullet->world.removeCollisionObject(n->object.get());
        n->collider->_node = nullptr;
        n->collider->_world = nullptr;
    }
    for (WheelCollider* w : _wheels) {
        w->_wheelIndex = -1;
        w->_world = nullptr;
    }
    for (ColliderNode* n : _colliders)
        delete n;
    for (BodyNode* b : _bodies)
        delete b;
}

btDiscreteDynamicsWorld& PhysicsWorld::bullet() {
    return _bullet->world;
}

void PhysicsWorld::Enlist() {
    ENGINE_ASSERT_MAIN_THREAD();
    if (_pendingReset) {
        _bullet->Reset();
        _pendingReset = false;
    }
    // Only the player that owns this world steps it.
    if (!_player)
        if (Player* player = Player::Current(); player && &player->world() == _world) {
            player->AddService(this);
            _player = player;
        }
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

void PhysicsWorld::SyncColliders() {
    for (std::size_t i = 0; i < _colliders.size(); ++i) {
        ColliderNode& n = *_colliders[i];
        Collider& c = *n.collider;
        const Transform* t = c.transform();
        // Whatever moves a transform or its parents shows in its change count; bodies joining and leaving
        // re-place their colliders themselves. So a collider whose transform did not change (static
        // scenery) is where it was, unless its layer or trigger flag changed.
        const std::uint32_t changes = t->worldChangeCount();
        if (n.placed && changes == n.seenChanges && t == n.seenTransform && !n.shapeDirty &&
            c.gameObject()->layer() == n.layer && c.isTrigger() == n.trigger)
            continue;
        n.seenChanges = changes;
        n.seenTransform = t;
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
            // A static collider sleeps: what it was moved into wakes, to be pushed and to report it.
            if (!b) WakeNeighbours(n.object.get());
        } else {
            if (layer != n.layer) {
                n.layer = layer;
                // Child pairs already found were judged by the old layer.
                _bullet->world.getPairCache()->cleanProxyFromPairs(b->rb->getBroadphaseHandle(),
                                                                   &_bullet->dispatcher);
                RefreshBodyLayers(*b);
            }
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

void PhysicsWorld::FixedStep(float dt) {
    if (_colliders.empty() && _bodies.empty() && _wheels.empty() && _previous.empty()) return;
    SyncColliders();
    SyncBodies(dt);
    RunWheels(dt);
    if (StepProfile* profile = StepProfile::current) {
        const std::int64_t start = StepProfile::Now();
        _bullet->world.stepSimulation(dt, 0, dt);
        profile->physicsNs += StepProfile::Now() - start;
    } else {
        _bullet->world.stepSimulation(dt, 0, dt);
    }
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

} // namespace Engine
