#pragma once

#include "engine/core/Ref.h"
#include "engine/math/Vector3.h"
#include "engine/physics/PhysicsTypes.h"

#include <array>
#include <span>

namespace Engine {

class Collider;
class GameObject;
class Rigidbody;
class Transform;

// A solid contact as the receiving side sees it: the other collider, its body, the contact points and
// the velocity of the other side relative to this one when the step began. It owns copies of its contacts
// and a handle to the collider, so a record a script keeps past the hook stays safe to read (the collider
// reads as absent once destroyed). At most MAX_CONTACTS contacts are kept, without allocating.
class Collision {
public:
    static constexpr int MAX_CONTACTS = 16;

    Collision() = default;
    Collision(Collider* other, std::span<const ContactPoint> contacts, const Vector3& relativeVelocity);

    // The other collider; absent once it is destroyed.
    Collider* collider() const;
    Rigidbody* rigidbody() const;
    // The other side's owner: its body's transform, else its own.
    Transform* transform() const;
    GameObject* gameObject() const;

    const Vector3& relativeVelocity() const { return _relativeVelocity; }
    int contactCount() const { return _count; }
    // Throws std::out_of_range naming the index.
    const ContactPoint& GetContact(int index) const;
    std::span<const ContactPoint> contacts() const {
        return {_contacts.data(), static_cast<std::size_t>(_count)};
    }

private:
    Ref<Collider> _other;
    std::array<ContactPoint, MAX_CONTACTS> _contacts{};
    int _count = 0;
    Vector3 _relativeVelocity;
};

} // namespace Engine
