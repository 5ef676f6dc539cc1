// The vehicle unit as a script reaches it: Init with its 32 arguments, out-parameters as extra results,
// the sight table lent in place, the static Main and the script-made contact callback.
#include "TankUnitTestRig.h"

#include "engine/lua/LuaVM.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>

using namespace TankUnitTesting;

namespace {

// Gives each test a fresh script machine on top of the vehicle scene. The machine is destroyed
// before the base fixture tears down, so whatever the scripts still hold is released while the
// scene is still there.
class TankUnitExports : public VehicleFixture {
protected:
    void SetUp() override {
        VehicleFixture::SetUp();
        vm = std::make_unique<Engine::Lua::VM>();
    }
    void TearDown() override {
        vm.reset();
        VehicleFixture::TearDown();
    }
    // Runs a chunk for one result. Lua's string test accepts numbers too, so a numeric result
    // comes back as text. The text is copied before the pop, since Lua may free it once it leaves
    // the stack.
    std::string String(const std::string& code) {
        vm->Run(code, "test", 1);
        std::string s = lua_isstring(vm->state(), -1) ? lua_tostring(vm->state(), -1) : "<not a string>";
        lua_pop(vm->state(), 1);
        return s;
    }

    std::unique_ptr<Engine::Lua::VM> vm;
};

TEST_F(TankUnitExports, ScriptInitsAVehicleAndReadsItsSyncValuesAsResults) {
    VehicleSpec spec = Spec("Scripted", 77, 2, 3);
    spec.init = false;
    const Vehicle v = MakeVehicle(spec);
    // The local player's id has to match the script's fourth argument before Init runs, because
    // Init decides then whether this vehicle becomes Main. The view range argument of 40 gives the
    // squared range 1600 checked below.
    Game::GlobalData::Guid = 77;
    vm->Run("t = GameObject.Find('Scripted'):GetComponent(TankUnit) "
            "t:Init(4, 'Vehicle', 3, 77, 2, '1', '[0.5, 0.25, 0.75, 0, 0, 0]', 30, 0.5, 0.1, 0.5, 100, 80, "
            "200, 50, "
            "600, 2400, 45, 10, 5, 3, 10, -20, 0, 'LOS', 30, 60, 40, 100, -1, -1, 0)",
            "test");
    EXPECT_EQ(v.unit->ObjId, 3);
    EXPECT_EQ(v.unit->Guid, 77);
    EXPECT_FLOAT_EQ(v.turret->ViewRangeSqr, 1600.0f);
    EXPECT_EQ(String("return tostring(TankUnit.Main == t) .. ' ' .. t.LayerName .. ' ' .. t.Chassis.name"),
              "true Vehicle ScriptedHull");

    // The 15 results are 11 numbers followed by 4 grounded flags. Counting from 1, r[5] is the
    // height, r[8] the hull yaw (-90 becomes 270), r[10] the turret yaw (-45 becomes 315) and
    // r[11] the gun pitch (-5 becomes 355).
    EXPECT_EQ(String("t:SetStandPoint(1, 2, 3, 0, -90, 0, -45, -5, 0) "
                     "local r = { t:GetSyncParams() } "
                     "return string.format('%d %.1f %.0f %.0f %.0f %s %s', #r, r[5], r[8], r[10], r[11], "
                     "tostring(r[12]), tostring(r[15]))"),
              "15 2.0 270 315 355 true true");
    EXPECT_EQ(String("local id, p = t:GetLOSAimPosition() return id .. ' ' .. p.x .. ' ' .. "
                     "tostring(t:HasAimedTarget()) .. ' ' .. t:GetToRoomObjDistance(9) .. ' ' .. "
                     "tostring(t:GetAudioSource('none'))"),
              "0 0 false -1 nil");
}

TEST_F(TankUnitExports, SightTableIsLentInPlaceAndTheCallbackIsTheScriptsTable) {
    const Vehicle a = MakeVehicle(Spec("A", 1, 1, 1));
    const Vehicle b = MakeVehicle(Spec("B", 2, 1, 2).At({0, 0, 30}));
    Register(a);
    Register(b);
    vm->Run("a = GameObject.Find('A'):GetComponent(TankUnit) sight = a.UnitsInSight", "test");
    // The script took its view before this step filled the table, so a copy would still be empty.
    // The entry is looked up by room object id 2, not by position.
    RunFixedSteps(1);
    EXPECT_EQ(String("return sight.Count .. ' ' .. sight[2].name"), "1 B")
        << "the script's view follows the table";

    EXPECT_EQ(String("cb = { OnCollisionEnter = function() end } a.callback = cb "
                     "return tostring(a.callback == cb)"),
              "true");
    EXPECT_NE(a.unit->callback, nullptr);
}

} // namespace
