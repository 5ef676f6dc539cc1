/*
 * Keeps the Bullet scene in step with the colliders and bodies that join and leave it. A solid
 * collider below a registered body becomes a child of that body's compound shape; triggers and
 * colliders without a body get a collision object of their own. Place and Unplace are the two
 * halves of that switch, and whatever changes a collider's shape, body or trigger flag goes
 * through Unplace first, because Bullet holds raw pointers to the shapes. A Bullet body's origin
 * is its centre of mass, not the object's position, so poses are converted by the node's `com` on
 * the way in and out.
 */
#include "engine/physics/PhysicsWorld.h"

#include "engine/physics/PhysicsMath.h"
#include "engine/physics/PhysicsSettings.h"
#include "engine/physics/PhysicsWorldNodes.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

namespace Engine {

namespace detail {

// Climbs from the collider to the body, applying each local scale, rotation and position, then
// multiplies by the body's own scale, which a Bullet transform cannot carry. A collider at local
// (1, 0, 0) under a body scaled by 2 ends at (2, 0, 0). On the body's own object the loop does not
// run, leaving the scaled offset and no rotation.
void PoseInBody(const Collider& c, const Transform* bodyTransform, const Vector3& offset, Vector3& position,
                Quaternion& rotation) {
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

} // namespace detail

using namespace detail;

namespace {

// Whether components of a type are rigid bodies, remembered per type: this runs for every collider every
// step, and a dynamic_cast per component is most of that cost.
bool IsBodyType(const Component* c) {
    // One list per thread needs no lock. It gains one entry per component type, so a linear search
    // stays short.
    static thread_local std::vector<std::pair<const ComponentType*, bool>> known;
    const ComponentType* type = &c->type();
    for (const auto& [t, body] : known)
        if (t == type) return body;
    const bool body = dynamic_cast<const Rigidbody*>(c) != nullptr;
    known.emplace_back(type, body);
    return body;
}

} // namespace

// Finds the nearest registered body on the collider's object or above it. A Rigidbody without a
// node is passed over and the climb goes on, which lets colliders fall back to a higher body when
// theirs leaves.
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
    if (collider->_node) return;
    // Must come before anything enters the scene: it may carry out a pending reset, which needs an
    // empty broadphase.
    Enlist();
    auto* node = new ColliderNode();
    node->collider = collider;
    collider->_world = this;
    node->index = static_cast<int>(_colliders.size());
    collider->_node = node;
    _colliders.push_back(node);
    BuildShape(*node);
    Place(*node);
}

// Removal moves the last node into the freed slot, so it takes constant time but changes the
// list's order. Removing index 1 of 4 puts the node from index 3 at index 1.
void PhysicsWorld::RemoveCollider(Collider* collider) {
    ColliderNode* node = collider->_node;
    if (!node) return;
    Unplace(*node);
    ColliderNode* last = _colliders.back();
    _colliders[static_cast<std::size_t>(node->index)] = last;
    last->index = node->index;
    _colliders.pop_back();
    collider->_node = nullptr;
    collider->_world = nullptr;
    delete node;
    ResetIfEmpty();
}

// The old shape leaves the scene before BuildShape replaces it, or Bullet would keep a pointer to
// a freed shape.
void PhysicsWorld::InvalidateCollider(Collider* collider) {
    ColliderNode* node = collider->_node;
    if (!node) return;
    Unplace(*node);
    BuildShape(*node);
    Place(*node);
}

// Records the scale and body state the shape was built for; SyncColliders compares against them to
// decide on a rebuild. The collider may yield no shape, and Place then leaves it out of the scene.
void PhysicsWorld::BuildShape(ColliderNode& node) {
    Rigidbody* body = ResolveBody(node.collider);
    node.scale = node.collider->transform()->lossyScale();
    node.shapeOnBody = body != nullptr;
    node.shape = node.collider->BuildShape(node.scale, node.shapeOnBody);
    // ChildLayersCollide reads the collider's layer through this pointer.
    if (node.shape) node.shape->setUserPointer(&node);
    node.shapeDirty = false;
}

void PhysicsWorld::Place(ColliderNode& node) {
    if (node.placed || !node.shape) return;
    Collider* c = node.collider;
    Rigidbody* body = ResolveBody(c);
    BodyNode* b = body ? body->_node : nullptr;
    // AddBody and RemoveBody re-place colliders without rebuilding them, so the shape may still be
    // the one for the other case.
    if ((b != nullptr) != node.shapeOnBody) BuildShape(node);
    if (!node.shape) return;
    node.trigger = c->isTrigger();
    node.layer = c->gameObject()->layer();
    node.body = b;
    const Vector3 offset = c->shapeOffset();
    if (b && !node.trigger) {
        PoseInBody(*c, body->transform(), offset, node.position, node.rotation);
        // Both lists append, so this index is also Bullet's child index. RebuildMass relies on the
        // two agreeing.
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
        // One bit per layer, as PairFilter expects: layer 8 gives 256.
        o.setUserIndex(1 << (node.layer & 31));
        int flags = 0;
        int bulletFlags = 0;
        if (node.trigger) {
            flags |= FlagTrigger;
            // Overlaps are still found, but the solver pushes nothing apart.
            bulletFlags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        }
        // A body's trigger stays out of the compound, so it adds no mass. It moves as a kinematic
        // object that never sleeps.
        if (b) {
            flags |= FlagHasBody;
            bulletFlags |= btCollisionObject::CF_KINEMATIC_OBJECT;
            o.setActivationState(DISABLE_DEACTIVATION);
            b->triggers.push_back(&node);
        } else {
            bulletFlags |= btCollisionObject::CF_STATIC_OBJECT;
            // As Bullet keeps its own static bodies: asleep, so its per-step box refresh passes them by
            // (they are refreshed by hand when they move) and sleeping bodies resting on them are left be.
            o.setActivationState(ISLAND_SLEEPING);
        }
        // Layer bit and flags must be set before the object is added, since the pair filter reads
        // them as soon as the broadphase finds overlaps.
        o.setUserIndex2(flags);
        o.setCollisionFlags(bulletFlags);
        o.setFriction(0.6f);
        _bullet->world.addCollisionObject(&o, 1, -1);
    }
    node.placed = true;
}

// Undoes Place but keeps the shape and the membership, so the node can be placed again. It works
// from the stored `node.body`, since the hierarchy may already lead to another body.
void PhysicsWorld::Unplace(ColliderNode& node) {
    if (!node.placed) return;
    BodyNode* b = node.body;
    if (node.object) {
        // Wakes before removing, because the overlapping pairs that name the neighbours vanish
        // with the object.
        WakeNeighbours(node.object.get());
        _bullet->world.removeCollisionObject(node.object.get());
        node.object.reset();
        if (b) std::erase(b->triggers, &node);
    } else if (b) {
        const int i = node.childIndex;
        // Bullet moves the last child into the freed slot; the list follows.
        b->compound->removeChildShapeByIndex(i);
        // With children A, B, C, removing A puts C at index 0. If the node is itself last, it is
        // copied onto itself and popped, and its index is cleared below.
        b->children[static_cast<std::size_t>(i)] = b->children.back();
        b->children[static_cast<std::size_t>(i)]->childIndex = i;
        b->children.pop_back();
        // Cached pairs can hold contact data by child index, and those indices have just changed.
        if (btBroadphaseProxy* proxy = b->rb->getBroadphaseHandle())
            _bullet->world.getPairCache()->cleanProxyFromPairs(proxy, &_bullet->dispatcher);
        b->massDirty = true;
        RebuildMass(*b);
        RefreshBodyLayers(*b);
        // The body may have been resting on the shape it lost.
        b->rb->activate(true);
    }
    node.placed = false;
    node.body = nullptr;
    node.childIndex = -1;
}

// Wakes whatever shares a broadphase pair with the object, which means overlapping boxes, not
// necessarily contact. It scans the whole pair list, so the cost grows with the scene.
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

// Returns false and leaves `min` and `max` untouched while the collider is not placed. The box
// reflects the pose last given to Bullet, not a transform change still waiting to be synced.
bool PhysicsWorld::ColliderBounds(const Collider* collider, Vector3& min, Vector3& max) const {
    const ColliderNode* node = collider->_node;
    if (!node || !node->placed) return false;
    btVector3 lo, hi;
    if (node->object) {
        node->shape->getAabb(node->object->getWorldTransform(), lo, hi);
    } else {
        // A compound child has no world transform of its own, so it is composed from the body's
        // pose and the child's.
        node->shape->getAabb(node->body->rb->getWorldTransform() * ChildTransform(*node->body, *node), lo,
                             hi);
    }
    min = FromBt(lo);
    max = FromBt(hi);
    return true;
}

// Answers from the last placement, without searching the hierarchy again; null for a static
// collider.
Rigidbody* PhysicsWorld::BodyOfCollider(const Collider* collider) const {
    const ColliderNode* node = collider->_node;
    return node && node->body ? node->body->body : nullptr;
}

// ---- bodies ----

btRigidBody* PhysicsWorld::BodyOf(const Rigidbody* body) {
    return body->_node ? body->_node->rb.get() : nullptr;
}

void PhysicsWorld::AddBody(Rigidbody* body) {
    if (body->_node) return;
    Enlist();
    auto* node = new BodyNode();
    node->body = body;
    body->_world = this;
    node->index = static_cast<int>(_bodies.size());
    node->compound = std::make_unique<btCompoundShape>(true, 0);
    // No motion state is given: SyncBodies and WriteBack copy poses in and out themselves.
    btRigidBody::btRigidBodyConstructionInfo info(body->mass(), nullptr, node->compound.get());
    info.m_friction = 0.6f;
    node->rb = std::make_unique<btRigidBody>(info);
    node->rb->setUserPointer(node);
    node->rb->setSleepingThresholds(0.1f, 0.1f);
    node->rb->setUserIndex(0); // the layers of its colliders, as they join
    node->syncedPosition = body->transform()->position();
    node->syncedRotation = body->transform()->rotation();
    // Set before the calls below, since UpdateBody and ResolveBody both find the body through its
    // node.
    body->_node = node;
    _bodies.push_back(node);
    RebuildMass(*node);
    node->rb->setWorldTransform(ToBt(node->syncedPosition, node->syncedRotation) *
                                btTransform(btQuaternion::getIdentity(), ToBt(node->com)));
    // Otherwise a kinematic body would appear to have jumped from the origin, and Bullet would
    // derive a velocity from that.
    node->rb->setInterpolationWorldTransform(node->rb->getWorldTransform());
    // With no layer bits yet, the body pairs with nothing here. Bullet may also assign the world's
    // gravity on adding, so UpdateBody has to follow to apply the body's own setting.
    _bullet->world.addRigidBody(node->rb.get(), 1, -1);
    UpdateBody(body);
    // Restores the velocities RemoveBody saved, so leaving and rejoining keeps the motion.
    if (!body->isKinematic()) {
        node->rb->setLinearVelocity(ToBt(body->_velocity));
        node->rb->setAngularVelocity(ToBt(body->_angularVelocity));
    }
    // Colliders below now belong to this body.
    std::vector<Collider*> below;
    body->GetComponentsInChildren<Collider>(false, below);
    // Colliders with a nearer registered body stay where they are.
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
    // A copy, because Unplace edits both lists while the loop runs.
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
    // Cleared before the members are placed again, so that ResolveBody no longer finds this body.
    body->_node = nullptr;
    body->_world = nullptr;
    delete node;
    // They fall back to a body above, or become static.
    for (ColliderNode* m : members)
        Place(*m);
    ResetIfEmpty();
}

// Pushes the kinematic, gravity and mass settings into Bullet; does nothing while the body is
// unregistered.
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
        // Ordinary activation cannot leave DISABLE_DEACTIVATION, so without the forced change a
        // formerly kinematic body would never sleep.
        if (rb.getActivationState() == DISABLE_DEACTIVATION) rb.forceActivationState(ACTIVE_TAG);
        rb.activate(true);
    }
    const bool flagsChanged = rb.getUserIndex2() != flags;
    rb.setUserIndex2(flags);
    // The flag stops Bullet's world-wide gravity change from overwriting a body that opted out.
    rb.setFlags(body->useGravity() ? (rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY)
                                   : (rb.getFlags() | BT_DISABLE_WORLD_GRAVITY));
    node->massDirty = true;
    RebuildMass(*node);
    // Follows the mass update because Bullet stores gravity as a force: 2 kg at 9.81 gives 19.62
    // N.
    rb.setGravity(body->useGravity() ? ToBt(g_gravity) : btVector3(0, 0, 0));
    // PairFilter reads these flags, so existing pairs must be judged again.
    if (flagsChanged && rb.getBroadphaseHandle()) _bullet->world.refreshBroadphaseProxy(&rb);
}

// The body carries the union of its solid children's layers: layers 0 and 8 give 257. This only
// admits candidate pairs; ChildLayersCollide then decides for each child. Triggers do not count,
// having their own objects.
void PhysicsWorld::RefreshBodyLayers(BodyNode& b) {
    int bits = 0;
    for (const ColliderNode* child : b.children)
        bits |= 1 << (child->layer & 31);
    if (bits == b.rb->getUserIndex()) return;
    b.rb->setUserIndex(bits);
    if (b.rb->getBroadphaseHandle()) _bullet->world.refreshBroadphaseProxy(b.rb.get());
}

// Recomputes centre of mass and inertia, only when `massDirty` is set. When the centre shifts,
// children and body origin move in opposite senses so that the object stays put in the world.
void PhysicsWorld::RebuildMass(BodyNode& b) {
    if (!b.massDirty) return;
    b.massDirty = false;
    Rigidbody& body = *b.body;
    // Read first, while the Bullet pose and the stored `com` still match.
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
            // The floor keeps a flat shape from weighing nothing and the total from being zero.
            // Volumes 1 at x = 0 and 3 at x = 4 give a centre at x = 3.
            const float volume = std::max(e.x() * e.y() * e.z(), 1e-9f);
            sum += child->position * volume;
            total += volume;
        }
        com = total > 0.0f ? sum / total : Vector3::zero;
    }
    if (!Same(com, b.com)) {
        b.com = com;
        // Child transforms are relative to the centre of mass, so all of them shift. The local box
        // is recomputed once afterwards instead of per child.
        for (ColliderNode* child : b.children)
            b.compound->updateChildTransform(child->childIndex, ChildTransform(b, *child), false);
        b.compound->recalculateLocalAabb();
        btTransform t = b.rb->getWorldTransform();
        // An unrotated object at (5, 0, 0) with `com` (0, 1, 0) puts the Bullet origin at (5, 1,
        // 0).
        t.setOrigin(ToBt(objectPosition) + t.getBasis() * ToBt(com));
        b.rb->setWorldTransform(t);
        b.rb->setInterpolationWorldTransform(t);
    }
    if (body.isKinematic()) {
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

// Jumps at once, in Bullet and in the transform. A null argument keeps that part of the current
// Bullet pose. The interpolation pose jumps too, so no velocity arises from the move.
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
    // Read back rather than copied from `p` and `q`: passing through parent transforms can round,
    // and the exact comparison in SyncBodies would take the difference for an outside move.
    b->syncedPosition = tr->position();
    b->syncedRotation = tr->rotation();
}

// Only stores the target; SyncBodies applies and clears it in the next fixed step. A later call
// before then replaces the earlier one, and position and rotation are kept separately.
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

// While registered, this is the centre in use as of the last RebuildMass; otherwise it is the
// component's stored value.
Vector3 PhysicsWorld::CenterOfMassOf(const Rigidbody* body) {
    return body->_node ? body->_node->com : body->_centerOfMass;
}

} // namespace Engine
