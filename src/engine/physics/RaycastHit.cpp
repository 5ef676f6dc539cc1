/*
 * Turns a stored collider reference into the body, transform and object it belongs to, for single
 * query hits and for collision reports. Both record types keep only the reference and work out the
 * owner on each call, so the answer follows the collider's attachment at the time of asking, not
 * at the time of the hit. A null reference gives a null owner instead of an error. The
 * declarations at the end expose both records and the contact point to reflection.
 */
#include "engine/physics/RaycastHit.h"

#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Engine {

namespace {

// An attached body wins over the collider's own object, so a collider on a child object reports
// the transform of the object that carries the body.
Transform* OwnerOf(const Collider* c) {
    if (!c) return nullptr;
    if (Rigidbody* body = c->attachedRigidbody()) return body->transform();
    return c->transform();
}

} // namespace

RaycastHit::RaycastHit(Collider* collider, const Vector3& point, const Vector3& normal, float distance)
    : _collider(collider), _point(point), _normal(normal), _distance(distance) {}

Rigidbody* RaycastHit::rigidbody() const {
    Collider* c = _collider.get();
    return c ? c->attachedRigidbody() : nullptr;
}

Transform* RaycastHit::transform() const {
    return OwnerOf(_collider.get());
}

// The count is clamped to MAX_CONTACTS before the copy, because the contacts go into storage of
// fixed size. Contacts past the limit are dropped from the end, and GetContact then checks against
// the clamped count.
Collision::Collision(Collider* other, std::span<const ContactPoint> contacts, const Vector3& relativeVelocity)
    : _other(other), _count(static_cast<int>(std::min<std::size_t>(contacts.size(), MAX_CONTACTS))),
      _relativeVelocity(relativeVelocity) {
    std::copy_n(contacts.begin(), _count, _contacts.begin());
}

Collider* Collision::collider() const {
    return _other.get();
}

Rigidbody* Collision::rigidbody() const {
    Collider* other = _other.get();
    return other ? other->attachedRigidbody() : nullptr;
}

Transform* Collision::transform() const {
    return OwnerOf(_other.get());
}

// Goes through transform(), so it follows the same owner rule and passes a null owner on as null.
GameObject* Collision::gameObject() const {
    Transform* t = transform();
    return t ? t->gameObject() : nullptr;
}

// Valid indices run from 0 to contactCount() - 1. With two contacts, 0 and 1 are accepted, while 2
// and -1 both throw with the range "0..1" in the message.
const ContactPoint& Collision::GetContact(int index) const {
    if (index < 0 || index >= contactCount())
        throw std::out_of_range("Collision.GetContact: index " + std::to_string(index) + " is outside 0.." +
                                std::to_string(contactCount() - 1));
    return _contacts[static_cast<std::size_t>(index)];
}

} // namespace Engine

namespace {
namespace R = Engine::Reflect;
using namespace Engine;

ENGINE_DECLARE(RaycastHit) {
    R::Value<RaycastHit>("Engine.RaycastHit")
        .Constructor<>()
        .Property<&RaycastHit::collider>("collider")
        .Property<&RaycastHit::rigidbody>("rigidbody")
        .Property<&RaycastHit::transform>("transform")
        .Property<&RaycastHit::point, &RaycastHit::SetPoint>("point")
        .Property<&RaycastHit::normal, &RaycastHit::SetNormal>("normal")
        .Property<&RaycastHit::distance, &RaycastHit::SetDistance>("distance");
    R::Value<ContactPoint>("Engine.ContactPoint")
        .Field<&ContactPoint::point>("point")
        .Field<&ContactPoint::normal>("normal")
        .Field<&ContactPoint::thisCollider>("thisCollider")
        .Field<&ContactPoint::otherCollider>("otherCollider")
        .Field<&ContactPoint::separation>("separation");
    // Declared with getters alone and no constructor, unlike RaycastHit, so reflection offers no
    // way here to build or alter a collision.
    R::Value<Collision>("Engine.Collision")
        .Property<&Collision::collider>("collider")
        .Property<&Collision::rigidbody>("rigidbody")
        .Property<&Collision::transform>("transform")
        .Property<&Collision::gameObject>("gameObject")
        .Property<&Collision::relativeVelocity>("relativeVelocity")
        .Property<&Collision::contactCount>("contactCount")
        .Method<&Collision::GetContact>("GetContact", {"index"});
}

} // namespace
