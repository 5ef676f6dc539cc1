// The aiming sheet, its records and the shared comparers as a script reaches them.
#include "TargetingTestFixture.h"

#include "engine/lua/LuaVM.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>

namespace {

class TargetingExportsTest : public TargetingFixture {
protected:
    void SetUp() override {
        TargetingFixture::SetUp();
        // The VM is created after the fixture's own set-up and released before its tear-down, so
        // it lives wholly within the player's lifetime.
        vm = std::make_unique<Engine::Lua::VM>();
    }
    void TearDown() override {
        vm.reset();
        TargetingFixture::TearDown();
    }
    // Runs a chunk that leaves one result on the Lua stack. The text is copied before the pop,
    // because Lua's pointer is only good while the value is there. Numbers convert too, but
    // booleans and nil yield the marker, hence the tostring calls in the chunks.
    std::string String(const std::string& code) {
        vm->Run(code, "test", 1);
        std::string s = lua_isstring(vm->state(), -1) ? lua_tostring(vm->state(), -1) : "<not a string>";
        lua_pop(vm->state(), 1);
        return s;
    }

    std::unique_ptr<Engine::Lua::VM> vm;
};

TEST_F(TargetingExportsTest, ScriptsReadTheSheetsRecordsAndUseTheComparers) {
    Game::TurretBase* turret = OwnTurret("LOS", 30.0f);
    Vehicle("enemy", Engine::Vector3(0.0f, GUN_HEIGHT, 20.0f), 7, ENEMY_GROUP);
    Settle();
    // Asserted rather than expected, since the scripts below index record 7 and have nothing to
    // read without it.
    ASSERT_EQ(turret->LOSAimScanner->GetCollisionInfosCount(), 2);

    // `sheet` is a global so that later chunks can use it; a local would end with this chunk.
    vm->Run("sheet = GameObject.Find('LOSAimScanner'):GetComponent(LOSAimScanner)", "test");
    EXPECT_EQ(String("return tostring(sheet:GetCollisionInfosCount())"), "2");
    // The count of 1 alone makes HasCollision true, whatever time is passed.
    EXPECT_EQ(
        String("local info = sheet.CollisionInfos[7] "
               "return info.TankUnit.name .. ' ' .. info.RefCount .. ' ' .. tostring(info:HasCollision(0))"),
        "enemy 1 true");
    EXPECT_EQ(String("return tostring(sheet.Turret == GameObject.Find('turret'):GetComponent(TurretBase))"),
              "true");

    // A script-made record keeps the same inclusive grace: 1200 - 1000 = 200 is inside, 201 is
    // outside.
    EXPECT_EQ(String("local info = CollisionInfo(nil) info.Timestamp = 1000 "
                     "return tostring(info:HasCollision(1200)) .. ' ' .. tostring(info:HasCollision(1201))"),
              "true false");

    EXPECT_EQ(
        String("local near, far = RaycastHit(), RaycastHit() near.distance = 1 far.distance = 2 "
               "local c = Comparers.DistanceComparer "
               "return c:Compare(near, far) .. ' ' .. c:Compare(far, near) .. ' ' .. c:Compare(far, far)"),
        "-1 1 0");
    EXPECT_EQ(String("return tostring(Comparers.UnitToSelfDistanceComparer:Compare(1, 2))"), "0")
        << "no local player";
    // Squared distances 4 and 1 make `a` the farther unit, so (a, b) gives 1 and the swapped (b,
    // a) gives -1.
    EXPECT_EQ(String("local a = GameObject.Find('own'):GetComponent(TankUnit) "
                     "local b = GameObject.Find('enemy'):GetComponent(TankUnit) "
                     "a.ToOwnerDistanceSqr = 4 b.ToOwnerDistanceSqr = 1 "
                     "return Comparers.AimedUnitsLOSComparer:Compare(a, b) .. ' ' .. "
                     "TankUnitOtherNLOSComparer():Compare(b, a)"),
              "1 -1");
}

} // namespace
