// The player's vehicle: the visibility pass over its side, the display order, the inputs and the aim.
#include "TankUnitTestRig.h"
#include "TargetingTestFixture.h"
#include "battle/vehicle/ChassisBase.h"
#include "battle/vehicle/TankUnitOwner.h"
#include "engine/input/InputDevice.h"
#include "engine/lua/LuaVM.h"
#include "ui/HUD.h"

#include <lua.hpp>

#include <stdexcept>
#include <vector>

using namespace Game;
using Engine::GameObject;
using Engine::Vector3;

namespace {

using TankUnitTesting::StepCounter;
using TankUnitTesting::StillChassis;

// SetUp only prepares the shared state; each test calls Battle itself, so that it can build the
// scene again or add displays. Units, the player's side and the stick values are global and have
// to be put back after every test.
class OwnerVisibilityTest : public TargetingFixture {
protected:
    static constexpr std::int16_t OWN = 100, ALLY = 101, ENEMY_A = 200, ENEMY_B = 201;

    void SetUp() override {
        // The base scene comes first, then the unit table is emptied, so that only vehicles
        // created by this test are found in it. GroupId marks which side is the player's own.
        TargetingFixture::SetUp();
        GlobalData::ClearAllUnits();
        GlobalData::GroupId = OWN_GROUP;
        steps = GameObject::Create("steps")->AddComponent<StepCounter>();
    }
    void TearDown() override {
        GlobalData::ClearAllUnits();
        GlobalData::GroupId = 0;
        // The input device outlives the scene, so stick values left here would reach the next
        // test.
        Engine::InputDevice::ActiveDevice().LeftStick().SetValue({});
        Engine::InputDevice::ActiveDevice().RightStick().SetValue({});
        TargetingFixture::TearDown();
    }

    // A yaw node 2 m up with a turret that sees `viewRange` metres; sight lines test every layer.
    template <class Unit>
    Unit* Armed(const char* name, const Vector3& at, std::int64_t guid, std::int32_t group, float viewRange) {
        Unit* unit = Vehicle<Unit>(name, at, guid, group);
        auto* yaw = GameObject::Create(std::string(name) + "-turret");
        yaw->transform()->SetParent(unit->transform(), false);
        yaw->transform()->SetLocalPosition({0, GUN_HEIGHT, 0});
        auto* turret = yaw->AddComponent<TurretBase>();
        turret->Tank = Engine::Ref<TankUnit>(unit);
        turret->Turret = Engine::Ref<Engine::Transform>(yaw->transform());
        // Yaw node and gun base are one transform here: these tests need a place to look from, not
        // a gun that pitches.
        turret->Gunbase = Engine::Ref<Engine::Transform>(yaw->transform());
        turret->ViewRange = viewRange;
        // The range and its square are separate fields and must agree, 60 giving 3600.
        turret->ViewRangeSqr = viewRange * viewRange;
        unit->Turret = Engine::Ref<TurretBase>(turret);
        // With every layer tested, the wall hides what stands behind it.
        unit->TankBarrierTestLayerMask = Engine::Physics::AllLayers;
        return unit;
    }

    // The player at the origin (its hull measures the distances), an ally 30 m to the right, enemy A 50 m
    // ahead that only the player sees, enemy B 20 m to the right behind a wall that only the ally sees.
    void Battle() {
        // The ranges make each enemy visible to one side member only. The player reaches 60 m and
        // sees A at 50, but the wall hides B. The ally reaches 40 m: B is 10 m away from it, while
        // A is the root of 30² + 50², about 58.3 m, away.
        player_ = Armed<TankUnitOwner>("own", {0, 0, 0}, OWN, OWN_GROUP, 60.0f);
        player_->ControlType = TankControlType::MODE_OWNER;
        auto* chassis = GameObject::Create("chassis")->AddComponent<StillChassis>();
        chassis->Hull = Engine::Ref<Engine::Transform>(player_->transform());
        player_->Chassis = Engine::Ref<ChassisBase>(chassis);
        TankUnit::Main = Engine::Ref<TankUnit>(player_);
        Armed<TankUnit>("ally", {30, 0, 0}, ALLY, OWN_GROUP, 40.0f);
        Armed<TankUnit>("enemyA", {0, 0, 50}, ENEMY_A, ENEMY_GROUP, 60.0f);
        Armed<TankUnit>("enemyB", {20, 0, 0}, ENEMY_B, ENEMY_GROUP, 60.0f);
        // Stands at x = 10, halfway between the player and enemy B. The view to enemy A runs along
        // z and misses it.
        Wall({10, 0, 0}, {1, 10, 10});
    }

    // One display per vehicle, under one interface root, in the order given.
    void Displays(std::initializer_list<std::int16_t> ids) {
        // All displays share one parent, because the draw order is compared among its children.
        hudRoot = GameObject::CreateUI("HUDRoot");
        for (std::int16_t id : ids) {
            auto* go = GameObject::CreateUI("hud" + std::to_string(id));
            go->transform()->SetParent(hudRoot->transform());
            GlobalData::AddHUD(id, go->AddComponent<HUD>());
        }
    }
    // Names by child index, from the first drawn to the last.
    std::vector<std::string> SiblingOrder() const {
        std::vector<std::string> names;
        for (int i = 0; i < hudRoot->transform()->childCount(); ++i)
            names.push_back(hudRoot->transform()->GetChild(i)->gameObject()->name());
        return names;
    }

    TankUnitOwner* player_ = nullptr;
    StepCounter* steps = nullptr;
    GameObject* hudRoot = nullptr;
};

TEST_F(OwnerVisibilityTest, TheSideSeesTheUnionNearestFirstInTheSameLentList) {
    Battle();
    Displays({OWN, ALLY, ENEMY_A, ENEMY_B});
    std::vector<std::vector<std::int16_t>> passes;
    std::vector<const void*> lists;
    std::vector<bool> flags;
    // The ids are copied because the vehicle reuses the list for the next pass; the address and
    // the flag are kept to check how the call was made.
    player_->SetVisibilityChangeCB([&](const std::vector<std::int16_t>& ids) {
        passes.push_back(ids);
        lists.push_back(&ids);
        flags.push_back(player_->InCheckIDSInViewLoop);
    });
    player->RunFrames(20);

    ASSERT_FALSE(passes.empty());
    // StepCounter counts the fixed steps, so the comparison holds however many of them the 20
    // frames contain.
    EXPECT_EQ(static_cast<int>(passes.size()), steps->steps) << "one pass per fixed step";
    // Ordered by distance from the player: itself at 0, B at 20, the ally at 30 and A at 50 m. The
    // ally belongs to the list although the wall also stands between it and the player.
    const std::vector<std::int16_t> expected = {OWN, ENEMY_B, ALLY, ENEMY_A};
    EXPECT_EQ(passes.back(), expected) << "A and B each once, B (20 m) before A (50 m), with the side";
    EXPECT_EQ(player_->UnitIDInView, expected);
    for (const void* list : lists)
        EXPECT_EQ(list, &player_->UnitIDInView) << "the vehicle's own list, not a copy";
    for (bool flag : flags)
        EXPECT_TRUE(flag) << "the flag is up while the handler runs";
    EXPECT_FALSE(player_->InCheckIDSInViewLoop);
    // Each display went first in turn: the farthest ends first, the nearest last (drawn on top).
    EXPECT_EQ(SiblingOrder(), (std::vector<std::string>{"hud200", "hud101", "hud201", "hud100"}));
}

TEST_F(OwnerVisibilityTest, NoHandlerOrADestroyedVehicleRunsNoPass) {
    Battle();
    int calls = 0;
    player_->SetVisibilityChangeCB([&](const std::vector<std::int16_t>&) { ++calls; });
    player->RunFrames(20);
    // Has to be a copy, since the member would change along with any later pass.
    const std::vector<std::int16_t> last = player_->UnitIDInView;
    ASSERT_FALSE(last.empty());

    player_->SetVisibilityChangeCB(nullptr);
    // Enemy B was seen through the ally alone, so any pass after this would drop both 101 and 201.
    // An unchanged list therefore proves that no pass ran.
    Engine::Object::DestroyImmediate(GameObject::Find("ally"));
    player->RunFrames(10);
    EXPECT_EQ(player_->UnitIDInView, last) << "with no handler the list keeps its last content";
    EXPECT_FALSE(player_->InCheckIDSInViewLoop);

    player_->SetVisibilityChangeCB([&](const std::vector<std::int16_t>&) { ++calls; });
    player_->State = TankStateType::DESTROY;
    // Taken after the state changes and before any frame runs, so a single pass by the destroyed
    // vehicle would show.
    const int before = calls;
    player->RunFrames(10);
    EXPECT_EQ(calls, before) << "a destroyed vehicle runs no pass";
    player_->State = TankStateType::ALIVE;
    // Coming back to life is enough to resume the passes; the handler does not have to be set
    // again.
    player->RunFrames(3);
    EXPECT_GT(calls, before) << "passes come back with the vehicle";
}

TEST_F(OwnerVisibilityTest, AHandlerMayFailDestroyTheVehicleOrReplaceItself) {
    enum class Act { Throw, DestroyVehicle, Replace };
    const struct {
        const char* name;
        Act act;
    } rows[] = {{"throws", Act::Throw},
                {"destroys the vehicle", Act::DestroyVehicle},
                {"replaces itself", Act::Replace}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The row that destroys the vehicle leaves a scene that cannot be reused, so every row
        // starts over. The unit table is global and is cleared separately.
        Restart(options);
        GlobalData::ClearAllUnits();
        // A new counter for each row, so that its steps can be compared directly with this row's
        // calls.
        steps = GameObject::Create("steps")->AddComponent<StepCounter>();
        Battle();
        // A tracked reference reads as null once the vehicle is destroyed, whereas player_ would
        // be left dangling.
        Engine::Ref<TankUnitOwner> ref(player_);
        int calls = 0, replacement = 0;
        player_->SetVisibilityChangeCB([&](const std::vector<std::int16_t>&) {
            ++calls;
            switch (row.act) {
            case Act::Throw:
                // The exception must be caught around the handler call: the frames have to go on
                // and the next step has to call the handler again.
                throw std::runtime_error("handler failed");
            case Act::DestroyVehicle:
                // The vehicle disappears in the middle of its own pass, so the code that called
                // the handler must not touch its members afterwards.
                Engine::Object::DestroyImmediate(player_->gameObject());
                break;
            case Act::Replace:
                // The handler is swapped while it is still running. The new one takes over from
                // the next pass, not within this one.
                player_->SetVisibilityChangeCB([&](const std::vector<std::int16_t>&) { ++replacement; });
                break;
            }
        });
        player->RunFrames(10);
        switch (row.act) {
        case Act::Throw:
            EXPECT_EQ(calls, steps->steps) << "a failed call does not stop later passes";
            // The flag must come down on the failing path too, or the vehicle would appear to be
            // inside a pass for good.
            EXPECT_FALSE(ref->InCheckIDSInViewLoop);
            break;
        case Act::DestroyVehicle:
            EXPECT_EQ(calls, 1);
            EXPECT_EQ(ref, nullptr);
            break;
        case Act::Replace:
            EXPECT_EQ(calls, 1);
            // The first step went to the old handler and the rest to the new one: with 10 steps, 1
            // call and 9.
            EXPECT_EQ(replacement, steps->steps - 1);
            break;
        }
    }
}

TEST_F(OwnerVisibilityTest, AScriptReadsTheLentListDuringTheCallOnly) {
    Battle();
    Engine::Lua::VM vm;
    // The handler leaves its findings in Lua globals for the next chunk to read. It keeps the list
    // past the call on purpose, and tries the write inside pcall so that the error text is stored
    // instead of ending the handler.
    vm.Run("own = GameObject.Find('own'):GetComponent(TankUnitOwner) "
           "own:SetVisibilityChangeCB(function(ids) "
           "  seen = ids.Count .. ':' .. ids[0] .. ',' .. ids[ids.Count - 1] kept = ids "
           "  writeError = select(2, pcall(function() ids[0] = 7 end)) end)",
           "test");
    player->RunFrames(20);
    vm.Run("return seen, select(2, pcall(function() return kept[0] end)), writeError", "test", 3);
    lua_State* L = vm.state();
    // Four ids, beginning with the player itself and ending with enemy A, the farthest.
    EXPECT_STREQ(lua_tostring(L, -3), "4:100,200");
    // The list is only lent for the call, so reading it later must raise an error instead of
    // showing the vehicle's current ids.
    EXPECT_NE(std::string(lua_tostring(L, -2)).find("no longer valid"), std::string::npos);
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("read-only"), std::string::npos);
    lua_pop(L, 3);

    // The inputs come back as seven results, in order.
    Engine::InputDevice::ActiveDevice().LeftStick().SetValue({0.5f, 0.25f});
    // The seventh result is a boolean, which Lua cannot join to a string without tostring.
    vm.Run("local r = { own:GetInputs() } return #r .. ':' .. r[1] .. ',' .. r[2] .. ',' .. tostring(r[7])",
           "test", 1);
    EXPECT_STREQ(lua_tostring(L, -1), "7:0.5,0.25,false");
    lua_pop(L, 1);

    // A handler that destroys the vehicle finds the list gone at once, not freed memory.
    vm.Run("own:SetVisibilityChangeCB(function(ids) GameObject.DestroyImmediate(own.gameObject) "
           "  afterDestroy = select(2, pcall(function() return ids[0] end)) end)",
           "test");
    // Two frames give the new handler its chance to run and destroy the vehicle during a pass.
    player->RunFrames(2);
    vm.Run("return afterDestroy", "test", 1);
    // The error names the destroyed owner, which differs from the message for a list whose call
    // has simply ended.
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("TankUnitOwner was destroyed"), std::string::npos)
        << lua_tostring(L, -1);
    lua_pop(L, 1);
}

TEST_F(OwnerVisibilityTest, InputsAreTheSticksTheChassisAndTheAimCheck) {
    Battle();
    Engine::InputDevice& device = Engine::InputDevice::ActiveDevice();
    // All six numbers set here differ, so two swapped outputs would be noticed.
    device.LeftStick().SetValue({0.25f, -0.5f});
    device.RightStick().SetValue({-0.75f, 1.0f});
    // Written straight into the chassis and turret, with no frame run before the read that could
    // replace the values.
    player_->Chassis->AngularVelocity = 0.4f;
    player_->Chassis->EngineRPM = 2500.0f;
    player_->Turret->AttackTargetAimed = true;
    // Left uninitialised, so the checks rely on GetInputs writing all seven outputs.
    float h, v, x, y, w, rpm;
    bool aimed;
    player_->GetInputs(h, v, x, y, w, rpm, aimed);
    EXPECT_EQ(h, 0.25f);
    EXPECT_EQ(v, -0.5f);
    EXPECT_EQ(x, -0.75f);
    EXPECT_EQ(y, 1.0f);
    EXPECT_EQ(w, 0.4f);
    EXPECT_EQ(rpm, 2500.0f);
    EXPECT_TRUE(aimed);
}

TEST_F(OwnerVisibilityTest, AimsAtTheFirstAimedVehicleElseTheDefaultPoint) {
    Battle();
    // No frame runs in this test after Battle, so the lists filled by hand are not replaced by a
    // search of the turret's own.
    TurretBase* turret = player_->Turret.get();
    TankUnit* a = GlobalData::GetRoomObj(ENEMY_A).As<TankUnit>().get();
    TankUnit* b = GlobalData::GetRoomObj(ENEMY_B).As<TankUnit>().get();
    turret->DefaultAimPoint = {1, 2, 3};
    // The first entry of the aimed list decides, not the nearest vehicle or the lowest id: {b, a}
    // gives B. A vehicle that is aimed at but has no stored point still reports its id, with a
    // zero point instead of the default one.
    const struct {
        const char* name;
        std::vector<TankUnit*> aimed;
        bool withPoint;
        std::int32_t objId;
        Vector3 point;
        bool hasAimed;
    } rows[] = {
        {"nothing aimed", {}, false, 0, {1, 2, 3}, false},
        {"the first aimed vehicle's point", {b, a}, true, ENEMY_B, {20, 1, -1}, true},
        {"a first vehicle without a point", {a}, false, ENEMY_A, {0, 0, 0}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        turret->AimedUnits.clear();
        turret->AimPoints.clear();
        for (TankUnit* u : row.aimed)
            turret->AimedUnits.emplace_back(u);
        // Points are stored by vehicle id. Only the second row adds one, so in the third row enemy
        // A has none.
        if (row.withPoint) turret->AimPoints[ENEMY_B] = {20, 1, -1};
        // No row expects -1, so the check fails if the call leaves the id unwritten.
        std::int32_t objId = -1;
        Vector3 point;
        player_->GetLOSAimPosition(objId, point);
        EXPECT_EQ(objId, row.objId);
        EXPECT_EQ(point, row.point);
        EXPECT_EQ(player_->HasAimedTarget(), row.hasAimed);
    }
    // A first aimed vehicle destroyed since the search: the default point until the next search.
    turret->AimedUnits.assign({Engine::Ref<TankUnit>(a)});
    // The list keeps its entry, but the reference in it now reads as null. It has to count as
    // nothing aimed, giving id 0 and the default point, without moving on to another vehicle.
    Engine::Object::DestroyImmediate(a->gameObject());
    std::int32_t objId = -1;
    Vector3 point;
    player_->GetLOSAimPosition(objId, point);
    EXPECT_EQ(objId, 0);
    EXPECT_EQ(point, Vector3(1, 2, 3));
}

} // namespace
