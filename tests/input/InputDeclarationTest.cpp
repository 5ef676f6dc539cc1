/*
 * Checks the input components through the reflection registry, the way they are reached by name.
 * The first test looks up types and their members from a table, and the second creates a component
 * through its type description, assigns controls through named properties and reads the result
 * from the real C++ fields. Renaming a member without updating the table makes the lookup fail.
 */
#include "engine/input/TouchControl.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/scene/GameObject.h"
#include "input/InputManager.h"
#include "support/PlayerFixture.h"

#include <string>
#include <vector>

using namespace Engine;
namespace R = Engine::Reflect;

namespace {

using InputDeclarationTest = PlayerFixture;

TEST_F(InputDeclarationTest, ScriptsAndPrefabsSeeTheMembers) {
    struct Row {
        const char* type;
        // Authored members must be marked as such, statics must be writable, and methods need only
        // exist. An empty list means that nothing of that kind is checked for the type.
        std::vector<std::string> authored, statics, methods;
    };
    const Row rows[] = {
        {"Game.InputManager",
         {"TouchCamera", "Joystick", "Track"},
         {},
         {"SetJoystick", "SetTrack", "SetJoystickActive", "SetTrackActive"}},
        {"Game.GameInput", {}, {"Vertical", "Horizontal", "MouseX", "MouseY", "Fire"}, {}},
        {"Game.PlayerMovement", {"movementSpeed", "lookatspeed"}, {}, {}},
        {"Game.PlayerMove", {"InputForward", "Speed", "VelocityDamping", "JumpTime", "RotatePlayer"}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        const R::TypeInfo* type = R::Registry::Find(row.type);
        // A fatal check, because the pointer is used right after it; the lookups below follow the
        // same pattern.
        ASSERT_NE(nullptr, type);
        for (const auto& name : row.authored) {
            const R::PropertyInfo* p = type->FindProperty(name);
            ASSERT_NE(nullptr, p) << name;
            EXPECT_TRUE(p->authored) << name;
        }
        for (const auto& name : row.statics) {
            const R::PropertyInfo* p = type->FindStaticProperty(name);
            ASSERT_NE(nullptr, p) << name;
            EXPECT_FALSE(p->readOnly) << name;
        }
        for (const auto& name : row.methods)
            EXPECT_NE(nullptr, type->FindMethod(name)) << name;
    }
}

TEST_F(InputDeclarationTest, AuthoredControlsLoadAndAreTypeChecked) {
    GameObject* go = GameObject::Create("InputManager");
    const R::TypeInfo* type = R::Registry::Find("Game.InputManager");
    ASSERT_NE(nullptr, type);
    // The type description makes the component and attaches it to the object, as the next check
    // confirms. The cast is correct only because the name looked up above belongs to this class.
    auto* manager = static_cast<Game::InputManager*>(type->create(go));
    ASSERT_EQ(manager, go->GetComponent<Game::InputManager>());
    auto* stick = go->AddComponent<TouchStickControl>();
    auto* track = go->AddComponent<TouchTrackControl>();
    // Assignment goes through the property's name, and the fields are then compared to show that
    // each name leads to its own field.
    type->FindProperty("Joystick")->SetObject(manager, stick);
    type->FindProperty("Track")->SetObject(manager, track);
    EXPECT_EQ(stick, manager->Joystick);
    EXPECT_EQ(track, manager->Track);
    // A track control is a valid component but of the wrong type for the stick property, so the
    // assignment must throw instead of storing a mistyped pointer.
    EXPECT_ANY_THROW(type->FindProperty("Joystick")->SetObject(manager, track));
}

} // namespace
