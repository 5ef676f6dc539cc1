/*
 * Ties a collider to the physics world: enabling adds it, disabling or destroying removes it, and
 * a changed trigger flag asks the world to rebuild it. A non-null _node marks it as registered,
 * and the calls that need registration test it before they touch _world.
 */
#include "engine/physics/Collider.h"

#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"

#include <BulletCollision/CollisionShapes/btCollisionShape.h>

namespace Engine {

Collider::~Collider() {
    if (_node) _world->RemoveCollider(this);
}

void Collider::SetEnabled(bool value) {
    if (_enabled == value) return;
    // Stored first, so enabledSelf() already gives the new value while Refresh runs.
    _enabled = value;
    Refresh();
}

void Collider::SetIsTrigger(bool value) {
    if (_isTrigger == value) return;
    _isTrigger = value;
    Invalidate();
}

Rigidbody* Collider::attachedRigidbody() const {
    return _world ? _world->BodyOfCollider(this) : nullptr;
}

// Without a box from the world the result is a default Bounds, centred on the object's position if
// there is an object.
Bounds Collider::bounds() const {
    Vector3 min, max;
    Bounds b;
    if (_world && _world->ColliderBounds(this, min, max))
        b.SetMinMax(min, max);
    else if (gameObject())
        b.center = transform()->position();
    return b;
}

void Collider::OnEnable() {
    PhysicsWorld::For(*this).AddCollider(this);
}

void Collider::OnDisable() {
    if (_node) _world->RemoveCollider(this);
}

void Collider::Invalidate() {
    if (_node) _world->InvalidateCollider(this);
}

} // namespace Engine

namespace {
namespace R = Engine::Reflect;
using namespace Engine;

// attachedRigidbody and bounds have no setter, since both are worked out on each read.
ENGINE_DECLARE(Collider) {
    DeclareComponent<Collider>("Engine.Collider")
        .Base<Component>()
        .Property<&Collider::enabled, &Collider::SetEnabled>("enabled")
        .Authored()
        .Property<&Collider::isTrigger, &Collider::SetIsTrigger>("isTrigger")
        .Authored()
        .Property<&Collider::attachedRigidbody>("attachedRigidbody")
        .Property<&Collider::bounds>("bounds");
}

} // namespace
