/*
 * Checks the reflection data of the physics components: which fields content may set, and that
 * setting them through untyped pointers reaches the live component. Types are looked up by name in
 * the registry, and the TypeInfo found there drives both tests through its base chain and
 * properties. The second test creates components from that TypeInfo alone, then confirms the
 * result with typed getters and raycasts.
 */
#include "PhysicsFixture.h"

#include "engine/physics/WheelCollider.h"
#include "engine/reflect/TypeInfo.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace Engine;
namespace R = Engine::Reflect;

namespace {

class PhysicsReflectTest : public PhysicsFixture {};

// Follows the base chain so that inherited fields are included, then sorts. The expected lists can
// therefore ignore declaration order but must be alphabetical.
std::vector<std::string> AuthoredFields(const R::TypeInfo& type) {
    std::vector<std::string> names;
    for (const R::TypeInfo* t = &type; t; t = t->base)
        for (const auto& p : t->properties)
            if (p->authored) names.push_back(p->name);
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(PhysicsReflectTest, EachTypeDeclaresItsAuthoredFields) {
    struct Case {
        const char* type;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"BoxCollider", {"center", "enabled", "isTrigger", "size"}},
        {"SphereCollider", {"center", "enabled", "isTrigger", "radius"}},
        {"CapsuleCollider", {"center", "direction", "enabled", "height", "isTrigger", "radius"}},
        {"MeshCollider", {"convex", "enabled", "isTrigger", "triangles", "vertices"}},
        {"TerrainCollider", {"enabled", "heights", "isTrigger", "resolutionX", "resolutionZ", "size"}},
        {"Rigidbody",
         {"angularDrag", "centerOfMass", "drag", "isKinematic", "mass", "maxAngularVelocity", "useGravity"}},
        {"WheelCollider",
         {"center", "enabled", "forceAppPointDistance", "forwardFriction", "isTrigger", "mass", "radius",
          "sidewaysFriction", "suspensionDistance", "suspensionSpring", "wheelDampingRate"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const R::TypeInfo* type = R::Registry::Find(c.type);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->category, R::Category::Object);
        EXPECT_EQ(AuthoredFields(*type), c.fields);
    }
}

// What the prefab loader does with {"type": "BoxCollider", "size": [1, 2, 1], "isTrigger": true}.
TEST_F(PhysicsReflectTest, AuthoredFieldsSetThroughTheRegistryTakeEffect) {
    const R::TypeInfo* box = R::Registry::Find("Engine.BoxCollider");
    ASSERT_NE(box, nullptr);
    auto* go = GameObject::Create("sheet");
    void* self = box->create(go);
    ASSERT_NE(self, nullptr);
    auto* collider = static_cast<BoxCollider*>(box->toObject(self));
    EXPECT_EQ(go->GetComponent<BoxCollider>(), collider);
    const Vector3 size(0.0f, 2.0f, 1.0f);
    box->FindProperty("size")->SetValue(self, &size);
    const R::PropertyInfo* trigger = box->FindProperty("isTrigger");
    // The property may belong to a base type, so self is first cast to the type that declares it.
    // SetBool gets an untyped pointer and could not adjust it.
    trigger->SetBool(box->Cast(self, *trigger->owner), true);
    EXPECT_TRUE(collider->isTrigger());
    EXPECT_EQ(collider->size(), size);
    // At y 0.9 the ray meets a box 2 m tall (up to 1) but would pass over a default 1 m cube (up
    // to 0.5), so a hit shows that the size took effect.
    EXPECT_TRUE(Physics::Raycast(Vector3(-5.0f, 0.9f, 0.0f), Vector3::right, 10.0f, Physics::AllLayers,
                                 QueryTriggerInteraction::Collide));
    EXPECT_FALSE(Physics::Raycast(Vector3(-5.0f, 0.9f, 0.0f), Vector3::right, 10.0f, Physics::AllLayers,
                                  QueryTriggerInteraction::Ignore));

    const R::TypeInfo* wheel = R::Registry::Find("WheelCollider");
    void* w = wheel->create(go);
    const JointSpring spring{1000.0f, 100.0f, 0.25f};
    wheel->FindProperty("suspensionSpring")->SetValue(w, &spring);
    EXPECT_EQ(static_cast<WheelCollider*>(wheel->toObject(w))->suspensionSpring().targetPosition, 0.25f);
    // A target position of 2 is out of range, and the setter's check still runs when the value
    // arrives as a raw pointer.
    const JointSpring bad{1000.0f, 100.0f, 2.0f};
    EXPECT_THROW(wheel->FindProperty("suspensionSpring")->SetValue(w, &bad), std::invalid_argument);
    EXPECT_TRUE(wheel->FindProperty("rpm")->readOnly);
}

} // namespace
