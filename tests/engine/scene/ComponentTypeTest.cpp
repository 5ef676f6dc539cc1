/*
 * Declares a few behaviours and checks how their component types are looked up, created and
 * copied. The declarations sit outside the tests and fill a registry that the tests then query by
 * full name, short name or C++ type. Instantiate relies on the same declarations to find which
 * references to copy and redirect.
 */
#include "engine/scene/ComponentType.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"
#include "support/PlayerFixture.h"

#include <vector>

using namespace Engine;

namespace {

struct Turret : Behaviour {
    Ref<Transform> barrel;
    Ref<GameObject> target;
    std::vector<Ref<GameObject>> parts;
    // Left out of the declaration; it only counts the frames in which Update ran.
    int updates = 0;
    void Update() override { ++updates; }
};

// Same class name as UI::Label below, so the short name Label fits two declared types and must
// find neither.
struct Label : Behaviour {};
namespace UI {
struct Label : Behaviour {};
} // namespace UI

ENGINE_DECLARE(Turret) {
    // Each Authored call marks the field named just before it.
    DeclareComponent<Turret>("Tests.Turret")
        .Base<Behaviour>()
        .Field<&Turret::barrel>("barrel")
        .Authored()
        .Field<&Turret::target>("target")
        .Authored()
        .Field<&Turret::parts>("parts")
        .Authored();
}
ENGINE_DECLARE(Label) {
    DeclareComponent<Label>("Tests.Label");
}
ENGINE_DECLARE(UILabel) {
    DeclareComponent<UI::Label>("Tests.UI.Label");
}

class ComponentTypeTest : public PlayerFixture {};

TEST_F(ComponentTypeTest, DeclaredComponentsAreFoundByTheirRegistryNames) {
    const ComponentType& turret = ComponentTypeOf<Turret>();
    EXPECT_EQ(ComponentType::Find("Tests.Turret"), &turret);
    EXPECT_EQ(ComponentType::Find("Turret"), &turret);
    EXPECT_EQ(turret.name(), "Turret");
    EXPECT_EQ(&turret.info(), Reflect::Registry::Find("Tests.Turret"));
    // Turret overrides Update alone, so exactly that one hook is set.
    EXPECT_EQ(turret.hooks, static_cast<std::uint32_t>(HookUpdate));

    EXPECT_EQ(ComponentType::Find("Label"), nullptr) << "two declared types share the script name";
    EXPECT_EQ(ComponentType::Find("Tests.Label"), &ComponentTypeOf<Label>());
    EXPECT_EQ(ComponentType::Find("Tests.UI.Label"), &ComponentTypeOf<UI::Label>());
    EXPECT_EQ(ComponentType::Find("Tests.Missing"), nullptr);

    // By name, as content and scripts add them, and through the registry's factory.
    GameObject* go = GameObject::Create("go");
    Component* added = go->AddComponent(*ComponentType::Find("Tests.Turret"));
    EXPECT_NE(dynamic_cast<Turret*>(added), nullptr);
    // The factory returns an untyped pointer but has already attached the component to go: the
    // count of 3 is the Transform, the one added by name and this one.
    void* made = turret.info().create(go);
    EXPECT_EQ(go->components().size(), 3u);
    EXPECT_EQ(static_cast<Turret*>(made), go->components().back());
    player->RunFrame();
    EXPECT_EQ(static_cast<Turret*>(made)->updates, 1) << "a component made by the factory is in the loop";
}

TEST_F(ComponentTypeTest, InstantiatePointsDeclaredReferencesAtTheCopies) {
    GameObject* tank = GameObject::Create("tank");
    GameObject* barrel = GameObject::Create("barrel");
    barrel->transform()->SetParent(tank->transform());
    GameObject* enemy = GameObject::Create("enemy");
    auto* turret = tank->AddComponent<Turret>();
    turret->barrel = barrel->transform();
    turret->target = enemy;
    // One handle inside the copied hierarchy, one outside it and one null, to cover the three
    // outcomes in a single list.
    turret->parts = {barrel, enemy, nullptr};

    GameObject* copy = GameObject::Instantiate(*tank);
    ASSERT_NE(copy, nullptr);
    auto* copied = copy->GetComponent<Turret>();
    Transform* copiedBarrel = copy->transform()->GetChild(0);
    EXPECT_EQ(copied->barrel.get(), copiedBarrel) << "inside the copy: the copy's own barrel";
    EXPECT_EQ(copied->target.get(), enemy) << "outside the copy: unchanged";
    ASSERT_EQ(copied->parts.size(), 3u);
    EXPECT_EQ(copied->parts[0].get(), copiedBarrel->gameObject());
    EXPECT_EQ(copied->parts[1].get(), enemy);
    EXPECT_EQ(copied->parts[2], nullptr);
    EXPECT_EQ(turret->barrel.get(), barrel->transform()) << "the original keeps its own";
}

TEST_F(ComponentTypeTest, AnUndeclaredComponentIsNamedAfterItsClass) {
    // A local class without a declaration can still be named and found by its C++ type, and its
    // info says it was not declared.
    struct Plain : Behaviour {};
    EXPECT_EQ(ComponentTypeOf<Plain>().name(), "Plain");
    EXPECT_FALSE(ComponentTypeOf<Plain>().info().declared);
    EXPECT_EQ(ComponentType::Find(typeid(Plain)), &ComponentTypeOf<Plain>());
}

} // namespace
