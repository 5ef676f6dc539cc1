// The chassis as a script reaches it: drive commands and their fields, the wheel records in place, the
// wheel operations, the torque curve and records made by the script.
#include "ChassisTestFixture.h"

#include "engine/lua/LuaVM.h"

#include <lua.hpp>

#include <memory>
#include <string>

using namespace Engine;

namespace {

// Runs Lua chunks against a live chassis and checks the effect from both sides, through values the
// script returns and through the C++ objects behind them. The VM keeps its globals between chunks,
// so the chassis found once as c serves the whole test. No frame is run after the vehicle is made,
// so what the script reads are initial values or the direct result of its own calls.
class ChassisExportsTest : public ChassisFixture {
protected:
    void SetUp() override {
        ChassisFixture::SetUp();
        vm = std::make_unique<Lua::VM>();
    }
    // The VM goes first, so that it does not outlive the scene its globals refer to.
    void TearDown() override {
        vm.reset();
        ChassisFixture::TearDown();
    }
    // Runs a chunk that returns one value and takes it off the stack again. Numbers pass
    // lua_isstring and are converted; nil and booleans yield the marker text, which is why the
    // scripts wrap those in tostring.
    std::string String(const std::string& code) {
        vm->Run(code, "test", 1);
        // The text is copied before the pop, because Lua may free it once it leaves the stack.
        std::string s = lua_isstring(vm->state(), -1) ? lua_tostring(vm->state(), -1) : "<not a string>";
        lua_pop(vm->state(), 1);
        return s;
    }
    std::unique_ptr<Lua::VM> vm;
};

TEST_F(ChassisExportsTest, ScriptDrivesTheChassisAndReadsItsWheelsInPlace) {
    Vehicle v = Make(Vector3(0.0f, 20.0f, 0.0f));
    vm->Run("c = GameObject.Find('tank'):GetComponent(ChassisTrackBase)", "test");
    EXPECT_EQ(String("c:SetInput(-1, 0.5) return c.Gas .. ' ' .. c.Steer"), "-1 -0.5");
    // Gas is the stick's length, sqrt(0.25 + 0.64) = 0.94. Steer 0.5 is raised to the minimum of
    // 0.7 and squared to 0.49, keeping the minus sign.
    EXPECT_EQ(String("c.CanControl = true c:UpdateInputOPModeCommon(Vector3(-0.5, 0, 0.8), true) "
                     "return string.format('%.2f %.4f', c.Gas, c.Steer)"),
              "0.94 -0.4900")
        << "the default thresholds: forward steer at least 0.7, squared";
    EXPECT_EQ(String("return string.format('%.2f %.2f %s', c.EngineTorqueCurve:Evaluate(4), c.SumMoveSpeed, "
                     "tostring(c.IsLGrounded))"),
              "0.50 8.00 true");
    // Lists count from 0 on the Lua side as well, so WheelLD[1] is the second of three lower left
    // wheels and carries index 1.
    EXPECT_EQ(
        String("return c.WheelLD.Count .. ' ' .. c.WheelLD[1].index .. ' ' .. c.WheelLD[1].wheelBone.name .. "
               "' ' .. c.FrontWheelR.wheelCollider.name .. ' ' .. c.WheelLU[0].wheelRoot.name"),
        "3 1 BoneL1 WheelR0 RollerL");
    EXPECT_EQ(String("return tostring(c:OverTorque(c.WheelLD[0])) .. ' ' .. c:AnimateOneWheel(c.WheelLD[0])"),
              "true 0")
        << "a wheel in the air gets no torque and has not turned";

    vm->Run("c:ChangeMoveTo(1, 2, 3, 0, 90, 0, 5, 60, 70)", "test");
    EXPECT_EQ(v.chassis->ChassisToPosition, Vector3(1.0f, 2.0f, 3.0f));
    // The last argument lands in WheelRPMR, so a mix-up in the argument order would show here.
    EXPECT_EQ(v.chassis->WheelRPMR, 70.0f);
    EXPECT_EQ(String("return tostring(c.NetHullPositionArrive) .. ' ' .. string.format('%.0f', "
                     "c.ChassisToRotation.eulerAngles.y)"),
              "false 90");

    vm->Run(
        "c:SetUpMaterial(c.BodyRender.material, nil) c:ChangePattern(nil, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6})",
        "test");
    EXPECT_FLOAT_EQ(v.chassis->TrackRMaterial->GetFloat("_Smoothness"), 0.6f)
        << "a Lua sequence for the numbers";
    EXPECT_EQ(v.chassis->BodyMaterial, v.chassis->BodyRender->material());
    EXPECT_EQ(
        String(
            "return tostring(c.BodyMaterial == c.BodyRender.material) .. ' ' .. "
            "tostring(c.DestroyMaterial) .. ' ' .. tostring(c.TrackLMaterial == c.TrackLeftRender.material)"),
        "true nil true");

    // A record made by the script, handed to a wheel operation.
    EXPECT_EQ(
        String("local w = WheelGroundData(7, c.Hull, 0.3) w.wheelCollider = c.WheelRD[2].wheelCollider "
               "c:ApplyBrakeTorque(w, 250) return w.index .. ' ' .. string.format('%.2f', w.wheelRadius)"),
        "7 0.30");
    // The record's index 7 matches none of the three right wheels; the torque arrives because the
    // operation works on the collider the record holds.
    EXPECT_EQ(v.right[2]->brakeTorque(), 250.0f);
    vm->Run("c.WheelRD[2]:ToggleWheelCollider(false)", "test");
    EXPECT_FALSE(v.right[2]->gameObject()->activeSelf());
}

} // namespace
