#pragma once

#include "engine/math/Vector3.h"
#include "engine/physics/PhysicsTypes.h"

#include <span>

namespace Engine {

class Collider;
class GameObject;
class Rigidbody;
class Transform;

// A solid contact as the receiving side sees it: the other collider, its body, the contact points and
// the velocity of the other side relative to this one when the step began. Valid during the hook call;
// copy the contacts to keep them.
class Collision {
public:
    Collision() = default;
    Collision(Collider* other, std::span<const ContactPoint> contacts, const Vector3& relativeVelocity)
        : _other(other), _contacts(contacts), _relativeVelocity(relativeVelocity) {}

    // The other collider.
    Collider* collider() const { return _other; }
    Rigidbody* rigidbody() const;
    // The other side's owner: its body's transform, else its own.
    Transform* transform() const;
    GameObject* gameObject() const;

    const Vector3& relativeVelocity() const { return _relativeVelocity; }
    int contactCount() const { return static_cast<int>(_contacts.size()); }
    // Throws std::out_of_range naming the index.
    const ContactPoint& GetContact(int index) const;
    std::span<const ContactPoint> contacts() const { return _contacts; }

private:
    Collider* _other = nullptr;
    std::span<const ContactPoint> _contacts;
    Vector3 _relativeVelocity;
};

} // namespace Engine
