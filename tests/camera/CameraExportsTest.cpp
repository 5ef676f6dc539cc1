// The cameras as a script reaches them: Init with a script table as the aim listener, the id it hears, the
// hit buffer and the comparer lent in place, the probes and steps callable, the garage camera's fields.
#include "CameraRig.h"

#include "camera/GarageCamera.h"
#include "engine/lua/LuaVM.h"
#include "shell/BattleCameraMode.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>

using namespace CameraTesting;

namespace {

struct ScriptRig : Rig {
    std::unique_ptr<Engine::Lua::VM> vm = std::make_unique<Engine::Lua::VM>();
    ~ScriptRig() { vm.reset(); }
    std::string String(const std::string& code) {
        vm->Run(code, "test", 1);
        std::string s = lua_isstring(vm->state(), -1) ? lua_tostring(vm->state(), -1) : "<not a string>";
        lua_pop(vm->state(), 1);
        return s;
    }
};

TEST(CameraExports, AScriptInitsFollowsAndHearsTheAimedId) {
    ScriptRig rig;
    rig.vm->Run("c = Camera.main:GetComponent(BattleCamera) heard = {} "
                "c:Init(0, 4096, 0, 55, 10, 2, 2, -30, 30, 0, 30, 0, 1, 1, 17, 7, 40, 225, 150, "
                "{ AimChanged = function(self, guid) heard[#heard + 1] = tostring(guid) end }) "
                "local v = GameObject.Find('1234') "
                "c:SetFollow(v.transform, v.name, 12, 3, 3) "
                "c:SetAim(v.transform, Vector3(1, 2, 3)) c:ClearAim() "
                "c:SetAim(GameObject('Rock').transform, Vector3.zero)",
                "test");
    EXPECT_EQ(rig.battle->BattleCameraColliderLayerMask, 4096);
    EXPECT_EQ(rig.battle->mode, Game::BattleCameraMode::WATCH);
    EXPECT_EQ(rig.camera->fieldOfView(), 40.0f);
    EXPECT_EQ(rig.String("return table.concat(heard, ' ')"), "1234 0 0");
    // The listener is the script's own table.
    EXPECT_EQ(rig.String("return tostring(c.Callback.AimChanged ~= nil)"), "true");
}

TEST(CameraExports, TheHitBufferAndTheComparerAreTheCamerasOwn) {
    ScriptRig rig;
    rig.Init();
    rig.battle->OrbitAngleX = 0.0f;
    rig.Follow(Game::BattleCameraMode::ORBIT);
    rig.Wall("Near", {5, 3, 5}, {0.2f, 10, 10});
    rig.Frames(1);
    // One hit; the slot after it is empty, at distance 0, so it orders before the hit.
    EXPECT_EQ(
        rig.String("c = Camera.main:GetComponent(BattleCamera) local h = c.CameraHitInfos "
                   "return string.format('%d %s %.1f %d', h.Length, h[0].transform.name, h[0].distance, "
                   "c.distanceComparer:Compare(h[0], h[1]))"),
        "20 Near 3.9 1");
    // The fixed-step parts and the per-frame steps are callable.
    rig.vm->Run("c.OrbitDistance = 2 c:OrbitFixedUpdate() c:OrbitUpdate(false) c:SnipeUpdate() "
                "c:WatchUpdate() c:OnFixedUpdate() c:WatchFixedUpdate() c:EnterOrbit() c:EnterWatch()",
                "test");
    EXPECT_EQ(rig.battle->CameraDistance, -rig.battle->WatchDistance);
}

TEST(CameraExports, AScriptDrivesTheGarageCamera) {
    ScriptRig rig;
    auto* garage = rig.cameraObject->AddComponent<Game::GarageCamera>();
    rig.vm->Run("g = Camera.main:GetComponent(GarageCamera) "
                "g:Init(17, 7, 50, 100, 100, -30, 30, 0, 1, 0, 0, 5, -20, 10, 30, 0) "
                "g:SetLookDH(10, 3) g.slowRotate = false g:Observe(0, 0, 0, 0, 0, 0)",
                "test");
    EXPECT_EQ(garage->TargetOrbitDistance, 10.0f);
    EXPECT_FALSE(garage->slowRotate);
    EXPECT_TRUE(garage->isObserve);
    EXPECT_EQ(rig.String("g:CancelObserve() return string.format('%s %.0f %.0f %.0f', tostring(g.isObserve), "
                         "g.XOrbit, g.YOrbit, g.cameraLocalPos.y)"),
              "false 10 30 7");
}

} // namespace
