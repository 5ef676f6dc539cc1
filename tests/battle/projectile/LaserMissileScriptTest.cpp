// The guided projectiles and the beam as scripts drive them: launched through their exports, the beam's
// hit list lent for the call only, handlers that destroy or re-aim the beam, and steps free of allocation.
#include "BulletTestFixture.h"
#include "HeapCount.h"

#include "battle/projectile/Laser.h"
#include "battle/projectile/Missile.h"
#include "battle/projectile/Nuke.h"
#include "battle/projectile/Rocket.h"
#include "engine/core/LogCapture.h"
#include "engine/lua/LuaVM.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>

using Engine::GameObject;
using Engine::Vector3;
using Game::Laser;
using Game::Missile;

namespace {

// Runs guided projectiles and beams through a Lua VM and checks both sides of the binding: that
// script calls and fields reach the host objects, and that what the host lends a script stays
// valid only as long as it should. Tests create named objects in C++, let a script find them by
// name, fire them and install handlers, then run frames and read the results back from host fields
// or from Lua globals through String. The VM is renewed together with the scene, so globals last
// for one scene only. The last test mixes host and script handlers and counts heap allocations
// while they run.
class LaserMissileScriptTest : public BulletFixture {
protected:
    void SetUp() override {
        BulletFixture::SetUp();
        vm = std::make_unique<Engine::Lua::VM>();
    }
    void TearDown() override {
        // Taken down in the reverse order of SetUp, so the VM exists only while the fixture
        // underneath it is set up.
        vm.reset();
        BulletFixture::TearDown();
    }
    // Hides the fixture's Fresh so that tests with several rows get a new VM along with the new
    // scene. Globals such as calls, kept and after therefore never leak from one row into the
    // next.
    void Fresh() {
        vm.reset();
        BulletFixture::Fresh();
        vm = std::make_unique<Engine::Lua::VM>();
    }
    // Runs a chunk that returns one value and gives it back as text. The text is copied before the
    // pop, because Lua's pointer is only good while the value is on the stack, and the pop leaves
    // the stack as it was. Numbers are converted too; nil, booleans and tables give the marker
    // text, so callers wrap those in tostring.
    std::string String(const std::string& code) {
        vm->Run(code, "test", 1);
        lua_State* L = vm->state();
        std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<not a string>";
        lua_pop(L, 1);
        return s;
    }
    // A beam object with its line; Init is left to the caller.
    static Laser* BareBeam(const std::string& name) {
        // Init is kept out so that a script can call it itself, or a test can first put the beam
        // under a vehicle.
        auto* go = GameObject::Create(name);
        auto* line = go->AddComponent<Engine::LineRenderer>();
        line->SetSharedMaterial(
            std::make_shared<Engine::Material>(Engine::Shader::Find(Engine::Shader::BUILTIN_UNLIT)));
        return go->AddComponent<Laser>();
    }

    std::unique_ptr<Engine::Lua::VM> vm;
};

TEST_F(LaserMissileScriptTest, ScriptsLaunchEachGuidedKindAndMountItsShell) {
    // The script below finds this object under the name 'muzzle', so the name given by the fixture
    // is part of the test.
    Muzzle(Vector3(0.0f, 1.0f, 0.0f));
    GameObject::Create("launcher")->transform()->SetPosition(Vector3(4.0f, 5.0f, 6.0f));
    auto* missile = GameObject::Create("missile")->AddComponent<Missile>();
    auto* nuke = GameObject::Create("nuke")->AddComponent<Game::Nuke>();
    auto* rocket = GameObject::Create("rocket")->AddComponent<Game::Rocket>();
    // All three kinds go through the same calls, first with no target object. The rocket is then
    // launched again through the Missile declaration with id 10 and a target, so its fields below
    // show the second launch. The failed LoadShell is caught with pcall and its message kept in a
    // global for later.
    vm->Run("local muzzle = GameObject.Find('muzzle').transform "
            "local target = GameObject.Find('launcher').transform "
            "for _, k in ipairs({{'missile', Missile}, {'nuke', Nuke}, {'rocket', Rocket}}) do "
            "  local shot = GameObject.Find(k[1]):GetComponent(k[2]) "
            "  shot:Init() "
            "  shot:LoadShell(target) "
            "  shot:Set(nil, 9, -1, 60, 1.5, muzzle, Vector3(0, 0, 80), nil, 30, 120) "
            "end "
            // Through the base declaration a rocket still launches as a rocket.
            "local asMissile = GameObject.Find('rocket'):GetComponent(Missile) "
            "asMissile:Set(nil, 10, -1, 60, 1.5, muzzle, Vector3(0, 0, 80), target, 30, 120) "
            "loadError = select(2, pcall(function() "
            "GameObject.Find('missile'):GetComponent(Missile):LoadShell(nil) end))",
            "test");
    EXPECT_EQ(missile->Type, Game::BulletType::MISSILE);
    EXPECT_EQ(nuke->Type, Game::BulletType::MISSILE);
    EXPECT_EQ(rocket->Type, Game::BulletType::ROCKET);
    EXPECT_EQ(rocket->BulletId, 10);
    EXPECT_NE(rocket->Target.get(), nullptr);
    EXPECT_EQ(missile->Target.get(), nullptr);
    // No frame has run yet, so the shot is still at rest and the fields show exactly what Set
    // stored.
    EXPECT_EQ(missile->CurVelocity, 0.0f);
    EXPECT_EQ(missile->MaxVelocity, 60.0f);
    EXPECT_EQ(missile->ErectAngle, 30.0f);
    EXPECT_EQ(missile->Acceleration, 120.0f);
    EXPECT_EQ(missile->transform()->parent(), GameObject::Find("launcher")->transform()) << "LoadShell ran";
    // The host's exception arrives in Lua as an ordinary error whose text still names the bad
    // argument.
    EXPECT_NE(String("return tostring(loadError)").find("parent"), std::string::npos);
    player->RunFrames(200);
    EXPECT_NEAR(missile->transform()->position().z, 80.0f, 1e-3f);
    // The flight state is the host's own.
    EXPECT_EQ(
        String("local m = GameObject.Find('missile'):GetComponent(Missile) "
               "local ok, v = pcall(function() return m.ErectAngle end) return tostring(not ok or v == nil)"),
        "true");
}

TEST_F(LaserMissileScriptTest, AScriptFiresTheBeamSetsItsScrollAndMarkerAndReadsTheHitsDuringTheCallOnly) {
    // The farther plate is created first, so reading "a,b" shows that the list is sorted by
    // distance.
    Plate("b", 6.0f);
    Plate("a", 3.0f);
    Muzzle();
    GameObject::Create("impact");
    Laser* laser = BareBeam("laser");
    // The block mask, the last argument of Set, is 0: the plates are reported but cannot shorten
    // the beam. The handler reads hits from index 0 to count - 1 and stores the list in a global,
    // so that it can be tried again after the call.
    vm->Run("laser = GameObject.Find('laser'):GetComponent(Laser) "
            "laser:Init() "
            "laser.UVTime = 3 "
            "laser.RayImpact = GameObject.Find('impact').transform "
            "laser.RayMuzzle = GameObject.Find('muzzle').transform "
            "laser:Set(nil, 4, -1, 40, GameObject.Find('muzzle').transform, Vector3(0, 0, 0), 0) "
            "calls = 0 "
            "laser.Callback = function(hits, count) "
            "  calls = calls + 1 "
            "  seen = count .. ':' .. hits[0].collider.name .. ',' .. hits[count - 1].collider.name "
            "  kept = hits "
            "  return true "
            "end",
            "test");
    EXPECT_EQ(laser->UVTime, 3.0f);
    ASSERT_NE(laser->RayImpact.get(), nullptr);
    EXPECT_EQ(laser->RayMuzzle.get(), GameObject::Find("muzzle")->transform());
    EXPECT_EQ(laser->MaxLength, 40.0f);
    player->RunFrames(2);
    EXPECT_EQ(String("return tostring(calls)"), "2") << "a true answer does not stop a beam";
    EXPECT_EQ(String("return seen"), "2:a,b");
    // The script may keep the list object, but reading it once the handler has returned has to
    // raise an error.
    EXPECT_NE(String("return select(2, pcall(function() return kept[0] end))").find("no longer valid"),
              std::string::npos);
    EXPECT_NEAR(laser->RayImpact->position().z, 39.5f, 1e-3f) << "nothing on the block mask: full reach";
    EXPECT_EQ(String("local ok, v = pcall(function() return laser.BeamLength end) return tostring(not ok or "
                     "v == nil)"),
              "true");
}

TEST_F(LaserMissileScriptTest, AHandlerThatDestroysOrReaimsTheBeamThenReadsItsListGetsAnErrorNotFreedMemory) {
    // Each row puts one action into the handler, which then reads its list. Destroying the beam
    // ends the list at once, while pausing or re-aiming it leaves the list readable until the
    // handler returns. The re-aimed beam meets nothing, and no call is expected for an empty list.
    // The failing handler never gets to its read, yet it is called again in both later steps.
    const struct {
        const char* name;
        const char* lua;
        bool beamOnVehicle; // the beam's object is a child of the firing vehicle
        const char* after;  // what reading the list after the action gave
        bool beamGone;
        int laterCalls; // reports in the two steps after
    } rows[] = {
        {"destroys the beam", "GameObject.DestroyImmediate(laser)", false, "no longer valid", true, 0},
        {"destroys the beam's object", "GameObject.DestroyImmediate(laser.gameObject)", false,
         "no longer valid", true, 0},
        {"destroys the vehicle carrying beam and muzzle", "GameObject.DestroyImmediate(tank.gameObject)",
         true, "no longer valid", true, 0},
        // The list's owner lives on; the muzzle went with the vehicle, so the beam pauses.
        {"destroys the firing vehicle", "GameObject.DestroyImmediate(tank.gameObject)", false, "read 4.45",
         false, 0},
        {"re-aims the beam from another muzzle, clear of the target",
         "laser:Set(tank, 2, -1, 40, GameObject.Find('muzzle2').transform, Vector3(0, 0, 0), 0)", false,
         "read 4.45", false, 0},
        {"raises an error", "error('handler failed')", false, "not read", false, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        Engine::LogCapture log;
        Plate("target", 5.0f); // the sphere meets its face, at 4.95, after 4.45
        Game::TankUnit* tank = Vehicle();
        Engine::Transform* muzzle = Muzzle();
        // The muzzle goes with the vehicle in the rows that destroy it, even where the beam itself
        // is a separate object.
        muzzle->SetParent(tank->transform());
        // Renamed so that a script's search for 'muzzle' can only find the first one. At x = 30 a
        // beam along +z passes well clear of the plate.
        Muzzle(Vector3(30.0f, 0.0f, 0.0f))->gameObject()->SetName("muzzle2");
        Laser* laser = BareBeam("laser");
        if (row.beamOnVehicle) laser->transform()->SetParent(tank->transform());
        laser->Init();
        // Some rows destroy the beam inside the frame, so the raw pointer must not be used after
        // it. The reference turns null instead and tells whether the beam is gone.
        Engine::Ref<Laser> ref(laser);
        // The row's action is placed between storing the list and reading it, all within one call.
        // The read has a pcall of its own, so its error ends up in after and does not end the
        // handler.
        vm->Run("laser = GameObject.Find('laser'):GetComponent(Laser) "
                "tank = GameObject.Find('tank'):GetComponent(TankUnit) "
                "laser:Set(tank, 1, -1, 40, GameObject.Find('muzzle').transform, Vector3(0, 0, 0), 0) "
                "calls = 0 after = 'not read' "
                "laser.Callback = function(hits, count) calls = calls + 1 kept = hits " +
                    std::string(row.lua) +
                    " local ok, r = pcall(function() return hits[0].distance end) "
                    "  after = ok and string.format('read %.2f', r) or tostring(r) "
                    "end",
                "test");
        player->RunFrames(1);
        EXPECT_EQ(String("return tostring(calls)"), "1");
        const std::string after = String("return after");
        EXPECT_NE(after.find(row.after), std::string::npos) << after;
        // However the call ended, the list does not outlive it.
        EXPECT_NE(String("return select(2, pcall(function() return kept[0] end))").find("no longer valid"),
                  std::string::npos);
        EXPECT_EQ(ref == nullptr, row.beamGone);
        player->RunFrames(2); // nothing left behind trips later steps
        EXPECT_EQ(String("return tostring(calls)"), std::to_string(1 + row.laterCalls));
        // Only the row that re-aims mentions muzzle2. The id and position of that second launch
        // must hold, so the step that called the handler did not put the old ones back.
        if (std::string(row.lua).find("muzzle2") != std::string::npos) {
            ASSERT_NE(ref, nullptr);
            EXPECT_EQ(ref->BulletId, 2);
            EXPECT_NEAR(ref->transform()->position().x, 30.0f, 1e-4f);
        }
    }
}

TEST_F(LaserMissileScriptTest, GuidedAndBeamStepsWithHandlersAllocateNothing) {
    // The handler only adds numbers and makes no tables, strings or closures, so it brings no
    // allocations of its own into the measured frames.
    vm->Run("seen = 0 "
            "handler = function(hits, count) "
            "  for i = 0, count - 1 do if hits[i].distance >= 0 then seen = seen + 1 end end "
            "  return false "
            "end",
            "test");
    for (int i = 1; i <= 30; ++i)
        Plate("plate" + std::to_string(i), 2.0f * static_cast<float>(i));
    int hostSeen = 0;
    // Answers false because an accepted hit would freeze a missile and end its work. Reading the
    // first entry makes the host side use the list as well as the count.
    const auto host = [&hostSeen](Hits hits, std::int32_t count) {
        hostSeen += count + ((*hits)[0].collider() ? 0 : 1);
        return false;
    };
    std::vector<Missile*> missiles;
    for (int i = 0; i < 30; ++i) {
        const std::string name = "missile" + std::to_string(i);
        GameObject* go = GameObject::Create(name);
        // Kinds rotate by threes, handlers alternate, and every fourth shot has a target object,
        // so the combinations of kind, handler and target are all stepped together.
        Missile* shot = i % 3 == 0   ? go->AddComponent<Missile>()
                        : i % 3 == 1 ? static_cast<Missile*>(go->AddComponent<Game::Rocket>())
                                     : go->AddComponent<Game::Nuke>();
        shot->Init();
        if (i % 2 == 0)
            shot->Callback = host;
        else
            vm->Run("GameObject.Find('" + name + "'):GetComponent(Missile).Callback = handler", "test");
        auto* target = i % 4 == 0 ? GameObject::Create("target" + std::to_string(i))->transform() : nullptr;
        if (target) target->SetPosition(Vector3(0.1f * static_cast<float>(i), 1.0f, 500.0f));
        // With 500 m to go and a top speed of 10 m/s a flight takes at least 50 s, so the shots
        // are still moving and testing for hits while allocations are counted.
        shot->Set(nullptr, i, Engine::Physics::AllLayers, 10.0f, 0.5f,
                  Muzzle(Vector3(0.05f * static_cast<float>(i), 0.0f, 0.0f)), Vector3(0.0f, 0.0f, 500.0f),
                  target, 20.0f, 5.0f);
        missiles.push_back(shot);
    }
    std::vector<Laser*> lasers;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "laser" + std::to_string(i);
        Laser* laser = BareBeam(name);
        laser->Init();
        laser->UVTime = 1.5f;
        laser->RayImpact = GameObject::Create("impact" + std::to_string(i))->transform();
        if (i % 2 == 0)
            laser->Callback = host;
        else
            vm->Run("GameObject.Find('" + name + "'):GetComponent(Laser).Callback = handler", "test");
        // Half are blocked by the plates, half reach through.
        laser->Set(nullptr, i, Engine::Physics::AllLayers, 45.0f,
                   Muzzle(Vector3(-1.0f + 0.1f * static_cast<float>(i), 0.0f, 0.0f)), Vector3::zero,
                   i < 10 ? Engine::Physics::AllLayers : 0);
        lasers.push_back(laser);
    }
    player->RunFrames(5); // warm-up: script views and physics caches are made
    lua_State* L = vm->state();
    // The script's counter is read outside the measured frames, so access from the test cannot
    // disturb the count.
    lua_getglobal(L, "seen");
    const lua_Number scriptBefore = lua_tonumber(L, -1);
    lua_pop(L, 1);
    const int hostBefore = hostSeen;

    const long long before = HeapAllocations();
    player->RunFrames(50);
    EXPECT_EQ(HeapAllocations() - before, 0) << "allocations in 50 frames of 30 guided shots and 20 beams";

    lua_getglobal(L, "seen");
    // Idle shots and beams would allocate nothing either, so the checks from here on show that
    // handlers ran and shots moved.
    EXPECT_GT(lua_tonumber(L, -1), scriptBefore) << "the script handlers ran";
    lua_pop(L, 1);
    EXPECT_GT(hostSeen, hostBefore) << "the host handlers ran";
    EXPECT_GT(missiles[0]->transform()->position().z, 1.0f) << "the missiles flew";
    // The first beam is blocked by the plate centred at 2, whose near face is at 2 - 0.05 = 1.95.
    // The last one has block mask 0 and reaches its full 45.
    EXPECT_NEAR(lasers[0]->BeamLength, 1.95f, 0.01f);
    EXPECT_NEAR(lasers[19]->BeamLength, 45.0f, 0.01f);
}

} // namespace
