/*
 * Checks that Lua scripts can feed the input device and read it back. Scripts queue stick and
 * control values through InputFeed, a player frame applies them, and Lua expressions then read
 * them from the same device that C++ code sees. The single test is one sequence: the global device
 * and the values fed at the start are reused to its end, so the order of its steps matters.
 */
#include "engine/input/InputDevice.h"
#include "engine/lua/LuaFixture.h"

#include <string>

using namespace Engine;

namespace {

class InputScriptTest : public LuaFixture {
protected:
    void SetUp() override {
        LuaFixture::SetUp();
        // The device is shared by the whole process and not part of the Lua state, so starting a
        // new script environment does not clear it.
        InputDevice::ActiveDevice().Reset();
    }
    void TearDown() override {
        InputDevice::ActiveDevice().Reset();
        LuaFixture::TearDown();
    }
};

TEST_F(InputScriptTest, AScriptReadsTheSticksAndControlsTheFeedSetForAFrame) {
    // Stick 0 is the left one and stick 1 the right one. The -1 given to SetControl lands on the
    // same frame as the SetStick calls, which leave that argument out.
    Run(R"(
        InputFeed.SetStick(0, 0.5, -2)
        InputFeed.SetStick(1, 0, 0.25)
        InputFeed.SetControl(InputControlType.Action1, 1, -1)
        device = InputDevice.ActiveDevice
    )");
    player->RunFrame();
    struct Row {
        const char* expression;
        double value;
    };
    // Direction controls are positive halves of an axis: Y -1 makes LeftStickDown 1, and X 0.5
    // makes LeftStickRight 0.5 while LeftStickLeft stays 0. Both Value and value are accepted, and
    // a code that was never set reads 0.
    const Row rows[] = {
        {"device.LeftStick.X", 0.5},
        {"device.LeftStick.Y", -1}, // clamped by the feed
        {"device.LeftStick.Value.x", 0.5},
        {"device.RightStick.Y", 0.25},
        {"device:GetControl(InputControlType.Action1).Value", 1},
        {"device:GetControl(InputControlType.Action2).Value", 0},
        {"device:GetControl(InputControlType.LeftStickRight).Value", 0.5},
        {"device:GetControl(InputControlType.LeftStickDown).value", 1},
        {"device:GetControl(InputControlType.LeftStickLeft).Value", 0},
        {"device:GetControl(300).Value", 0},
        {"InputLayerManager.ActiveDevice.RightStick.Y", 0.25},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expression);
        EXPECT_DOUBLE_EQ(row.value, Number(std::string("return ") + row.expression));
    }
    EXPECT_TRUE(Bool("return device.LeftStick.IsPressed and device.LeftStick.WasPressed"));
    EXPECT_TRUE(Bool("return device:GetControl(InputControlType.Action1).WasPressed"));
    EXPECT_TRUE(Bool("return device:GetControl(InputControlType.LeftStickDown).WasPressed"));
    EXPECT_NE("", Error("device:GetControl(520)")) << "codes are 1 to 519";
    EXPECT_TRUE(Bool("return device.AnyButtonIsPressed and device.LeftStick.Enabled"));
    EXPECT_EQ("Headless Controller", String("return device.Name"));

    // Disabling from the script: the stick reads zero although the feed still holds it.
    Run("device.LeftStick.Enabled = false");
    EXPECT_FALSE(InputDevice::ActiveDevice().LeftStick().Enabled());
    EXPECT_DOUBLE_EQ(0.0, Number("return device.LeftStick.X"));
    EXPECT_FALSE(Bool("return device.LeftStick.IsPressed"));
    player->RunFrame();
    EXPECT_DOUBLE_EQ(0.0, Number("return device.LeftStick.X"));
    // Action1 has not been released, but its down edge lasted one frame only.
    EXPECT_FALSE(Bool("return device:GetControl(InputControlType.Action1).WasPressed")) << "held since";
    // Direction controls derive from the stick, so disabling the stick silences them too.
    EXPECT_FALSE(Bool("return device:GetControl(InputControlType.LeftStickDown).IsPressed"));
    Run("InputLayerManager.ActiveDevice.LeftStick:SetEnabled(true)");
    // The value returns without a new feed event, since the stick went on holding it while
    // disabled.
    EXPECT_DOUBLE_EQ(0.5, Number("return device.LeftStick.X"));
    Run("InputFeed.SetStick(0, 0, 0)");
    player->RunFrame();
    EXPECT_TRUE(Bool("return not device.LeftStick.IsPressed and device.LeftStick.WasReleased"));
    EXPECT_NE("", Error("InputDevice.ActiveDevice.LeftStick.X = 1")) << "X is read-only";
    Run("device.RightStick:SetValue(Vector2(3, 0))");
    EXPECT_DOUBLE_EQ(1.0, Number("return device.RightStick.X")) << "clamped";
}

} // namespace
