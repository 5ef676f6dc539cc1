// The scenery as content authors it and scripts reach it: a scene document with a trigger, a crate, a
// fence, a tree and a capture point, hit and recoloured from Lua.
#include "SceneryFixture.h"

#include "battle/scenery/CapturePoint.h"
#include "battle/scenery/CrashableObject.h"
#include "battle/scenery/Trigger.h"
#include "engine/assets/ObjectTree.h"
#include "engine/lua/LuaFixture.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"

#include <gtest/gtest.h>

using namespace SceneryTest;
using Engine::GameObject;

namespace {

// Drives the scenery from outside C++: one test builds it from a scene document and hits it from
// Lua, the other checks the shader that a trigger ends up with. Script chunks and C++ look at the
// same live objects, so what a script does is checked from both sides. Lua globals set by one
// chunk are read by a later one, which makes the order of the chunks matter.
class SceneryExports : public LuaFixture {};

TEST_F(SceneryExports, AuthoredSceneryIsHitAndRecolouredFromAScript) {
    // The fence names its models by path from the scene root, though they are listed after the
    // component that refers to them. The circle and the line have no material on purpose, for the
    // checks on tinting below.
    const std::string scene = R"({ "objects": [
        { "name": "Gate", "components": [ { "type": "Trigger", "ObjId": 12 },
                                          { "type": "BoxCollider", "isTrigger": true } ] },
        { "name": "Crate", "transform": { "position": [0, 0, 5] },
          "components": [ { "type": "BoxCollider" }, { "type": "MeshRenderer" },
                          { "type": "DestroyableObject" } ] },
        { "name": "Fence", "components": [ { "type": "CrashableObject",
              "body": { "ref": "Fence/Body", "component": "Transform" },
              "crash": { "ref": "Fence/Crash", "component": "Transform" } } ],
          "children": [ { "name": "Body" }, { "name": "Crash" } ] },
        { "name": "Tree", "transform": { "position": [3, 0, 0] },
          "components": [ { "type": "CapsuleCollider" }, { "type": "FallDownObject" } ] },
        { "name": "Zone", "components": [ { "type": "CapturePoint" } ],
          "children": [ { "name": "circle", "components": [ { "type": "MeshRenderer" } ] },
                        { "name": "Line Renderers", "children": [
                            { "name": "L0", "components": [ { "type": "LineRenderer" } ] } ] } ] }
    ] })";
    Engine::ObjectTree::BuildScene(scene, Engine::AssetContext{"scenery.scene", nullptr},
                                   player->activeScene());
    player->RunFrames(1);
    GameObject* fence = GameObject::Find("Fence");
    ASSERT_TRUE(fence);
    auto* crashable = fence->GetComponent<Game::CrashableObject>();
    // Both links are asserted first, because the next check reads through one of them.
    ASSERT_TRUE(crashable->body && crashable->crash);
    EXPECT_FALSE(crashable->crash->gameObject()->activeSelf()) << "the wreck is put away at start";

    // The 12 is the id from the document. The others are the enum values as numbers, so
    // renumbering a state in C++ shows up here.
    EXPECT_EQ(String("local g = GameObject.Find('Gate'):GetComponent(Trigger) "
                     "return tostring(g.ObjId) .. ' ' .. tostring(DestroyableObjectState.BREAKING) .. ' ' .. "
                     "tostring(CrashableObjectState.DESTROY) .. ' ' .. tostring(FallDownObjectState.DOWN)"),
              "12 2 2 3");
    // No `local` here: the crate and the tree are read again by the last chunk. The tree stands at
    // (3, 0, 0) and the shell at the origin, so up x offset is (0, 1, 0) x (3, 0, 0) = (0, 0, -3),
    // which shows that the axis is not normalized. The speed is 0.02 x 90 / 2 = 0.90 degrees a
    // step.
    EXPECT_EQ(String("shell = GameObject('Shell') shell.transform.position = Vector3(0, 0, 0) "
                     "crate = GameObject.Find('Crate'):GetComponent(DestroyableObject) "
                     "fence = GameObject.Find('Fence'):GetComponent(CrashableObject) "
                     "tree = GameObject.Find('Tree'):GetComponent(FallDownObject) "
                     "crate:Hit(shell.transform, 0.5, true) fence:Hit(shell.transform, 1, true) "
                     "tree:Hit(shell.transform, 2, false) "
                     "return table.concat({ tostring(crate.state == DestroyableObjectState.BREAKING), "
                     "tostring(fence.state == CrashableObjectState.DESTROY), "
                     "tostring(tree.state == FallDownObjectState.FALLING_DOWN), "
                     "string.format('%.2f %.2f', tree.downDir.z, tree.downSpeed) }, ' ')"),
              "true true true -3.00 0.90");
    EXPECT_TRUE(crashable->crash->gameObject()->activeSelf());

    vm->Run("zone = GameObject.Find('Zone'):GetComponent(CapturePoint) zone:SetColor(Color(0, 1, 0, 1)) "
            "zone:SetPosition(1, 2, 3)",
            "test");
    auto* zone = GameObject::Find("Zone")->GetComponent<Game::CapturePoint>();
    EXPECT_EQ(zone->CircleMaterial, nullptr) << "a circle without a material has no instance to tint";
    ASSERT_EQ(zone->LineRenderers.size(), 1u);
    // The line takes the colour on the renderer itself, so it is coloured even without a material.
    EXPECT_EQ(zone->LineRenderers[0]->startColor, (Engine::Color{0, 1, 0, 1}));
    EXPECT_EQ(GameObject::Find("Zone")->transform()->position(), (Engine::Vector3{1, 2, 3}));

    // The crate is gone after its time; scripts holding it see it as gone.
    player->RunFrames(60);
    // A second has passed: beyond the crate's 0.5 s, but short of the tree's 2 + 1 s. The Lua
    // variable still holds a value, so the script asks IsNull whether the object behind it is
    // gone.
    EXPECT_EQ(String("return tostring(IsNull(crate)) .. ' ' .. tostring(tree.state == "
                     "FallDownObjectState.FALLING_DOWN)"),
              "true true");
}

} // namespace

namespace {

// A trigger is a room object: starting, it rebinds its archive shaders, and a subclass keeps that.
struct Gate : Game::Trigger {
    bool started = false;
    void Start() override {
        // The rebinding happens in the base Start, so an override that left out this call would
        // keep the archive's shader.
        Game::Trigger::Start();
        started = true;
    }
};

TEST_F(SceneryExports, ATriggerRebindsItsShadersWhenItStarts) {
    // Registered by name for the whole process, so it outlasts the restarts between rows and is
    // taken out again at the end.
    const auto loaded = Engine::Shader::Register("Scenery/TriggerGlow");
    struct Case {
        const char* name;
        bool subclass;
    };
    for (const Case c : {Case{"trigger", false}, Case{"subclass overriding Start", true}}) {
        SCOPED_TRACE(c.name);
        Restart(options);
        GameObject* go = GameObject::Create("Gate");
        // The archive's own copy of the shader, not the one loaded in this build.
        auto material =
            std::make_shared<Engine::Material>(std::make_shared<Engine::Shader>("Scenery/TriggerGlow"));
        go->AddComponent<Engine::MeshRenderer>()->SetSharedMaterial(material);
        Gate* gate = c.subclass ? go->AddComponent<Gate>() : nullptr;
        // `gate` stays null in the plain row, which then adds a Trigger itself; the check on
        // `started` further down depends on the same null.
        Game::RoomObject* trigger = gate ? gate : go->AddComponent<Game::Trigger>();
        trigger->ObjId = 4;
        // Both shaders carry the same name, so only comparing the pointers tells them apart.
        EXPECT_NE(material->shader(), loaded);
        player->RunFrames(1);
        // Read through the same material as before: the shader is swapped inside it, and the
        // renderer needs no new material.
        EXPECT_EQ(material->shader(), loaded);
        if (gate) {
            EXPECT_TRUE(gate->started);
        }
    }
    // Leaves no shader registered under this name for tests that run later in the process.
    Engine::Shader::Unregister("Scenery/TriggerGlow");
}

} // namespace
