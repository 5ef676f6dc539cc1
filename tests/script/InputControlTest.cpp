/*
 * Checks that Lua tables can act as input controls, first adapted straight to IInputControl and
 * then feeding a device control through an InputControlSource component. In the second path a
 * script sets a field, the component's Update copies it to the device control, and a PlayerAction
 * bound to that control sees it at the next sampling. The order of frames therefore matters, and
 * each RunFrame call stands for one step along that path. The active device is shared by the
 * tests, so the fixture resets it on both sides of each one.
 */
#include "engine/input/Input.h"
#include "engine/input/InputControlSource.h"
#include "engine/input/InputDevice.h"
#include "engine/input/PlayerActionSet.h"
#include "engine/lua/LuaFixture.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/scene/GameObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Engine;

namespace {

class InputControlTest : public LuaFixture {
protected:
    void SetUp() override {
        LuaFixture::SetUp();
        InputDevice::ActiveDevice().Reset();
    }
    // The device is reset before the base fixture is torn down, so a control left pressed by one
    // test can't show up as held in the next.
    void TearDown() override {
        InputDevice::ActiveDevice().Reset();
        LuaFixture::TearDown();
    }
    // The global is looked up at the time of the call, so a test that assigns a new table to the
    // same name has to adapt again. The cast from the adapter's untyped pointer is valid because
    // the type was looked up under the same interface's name.
    std::shared_ptr<IInputControl> Adapt(const char* global) {
        const Reflect::TypeInfo* type = Reflect::Registry::Find("Engine.IInputControl");
        EXPECT_NE(type, nullptr);
        return std::static_pointer_cast<IInputControl>(type->adaptTable(vm->GlobalTable(global)));
    }
};

TEST_F(InputControlTest, StatesAreFieldsReadWithoutACall) {
    struct Case {
        const char* table;
        bool changed, pressed, wasPressed, wasReleased;
    };
    const Case cases[] = {
        {"{}", false, false, false, false},
        {"{ IsPressed = true, WasPressed = true, HasChanged = true }", true, true, true, false},
        // Truthiness: anything but nil and false; a function is a value, not called.
        {"{ IsPressed = 1, WasReleased = function() return false end, HasChanged = false }", false, true,
         false, true},
        // A lookup hook answers for absent fields.
        {"setmetatable({}, { __index = function(_, k) return k == 'WasPressed' end })", false, false, true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        Run(std::string("control = ") + c.table);
        auto control = Adapt("control");
        EXPECT_EQ(control->HasChanged(), c.changed);
        EXPECT_EQ(control->IsPressed(), c.pressed);
        EXPECT_EQ(control->WasPressed(), c.wasPressed);
        EXPECT_EQ(control->WasReleased(), c.wasReleased);
    }
    // A failing lookup raises; ClearInputState is a call, and a missing one is an error.
    Run("control = setmetatable({}, { __index = function(_, k) error('no state ' .. k) end })");
    // Adapting sits outside the try block, so it must not read any state itself; the hook is
    // expected to raise at the IsPressed call.
    auto failing = Adapt("control");
    try {
        failing->IsPressed();
        FAIL() << "no error";
    } catch (const Lua::ScriptError& e) {
        EXPECT_NE(e.message().find("no state IsPressed"), std::string::npos) << e.message();
    }
    Run("control = {}");
    try {
        Adapt("control")->ClearInputState();
        FAIL() << "no error";
    } catch (const Lua::ScriptError& e) {
        EXPECT_NE(e.message().find("no such function ClearInputState"), std::string::npos) << e.message();
    }
}

TEST_F(InputControlTest, AScriptControlDrivesADeviceControlAndTheActionsOnIt) {
    PlayerActionSet actions;
    PlayerAction& fire = actions.CreatePlayerAction("Fire");
    fire.AddDefaultBinding(InputControlType::Action1);
    GameObject* go = GameObject::Create("FireButton");
    Run("button = { IsPressed = false, cleared = 0 } "
        "function button:ClearInputState() self.cleared = self.cleared + 1 self.IsPressed = false end "
        "relay = GameObject.Find('FireButton'):AddComponent(InputControlSource) "
        "relay.control = 19 relay.source = button");
    // The source reads back as the very same table, not as a wrapper around it, so scripts can
    // compare it by identity.
    EXPECT_TRUE(Bool("return relay.source == button"));
    InputControl& device = InputDevice::ActiveDevice().GetControl(InputControlType::Action1);

    // With the button up, two frames must leave the device alone. They also show that idle frames
    // don't call ClearInputState, since the count checked further down is still 1 after the first
    // release.
    player->RunFrames(2);
    EXPECT_FALSE(device.IsPressed());
    Run("button.IsPressed = true");
    player->RunFrame(); // Update presses the device control
    EXPECT_TRUE(device.IsPressed());
    player->RunFrame(); // the next input sampling hands it to the action
    EXPECT_TRUE(fire.IsPressed());
    EXPECT_TRUE(fire.WasPressed());
    // WasPressed marks the edge and lasts one frame: true in the frame where the action first sees
    // the press, false in the next although the button is still down.
    player->RunFrame();
    EXPECT_FALSE(fire.WasPressed());

    // Disabling lets go and clears the script's state.
    Run("relay.enabled = false");
    // No frame runs between the script's change and this check, so disabling has to release the
    // control at once and not at the next Update.
    EXPECT_FALSE(device.IsPressed());
    EXPECT_EQ(Number("return button.cleared"), 1);
    // ClearInputState has set the button's IsPressed back to false, so the script must press again
    // before the relay has anything to pass on.
    Run("relay.enabled = true button.IsPressed = true");
    player->RunFrame();
    EXPECT_TRUE(device.IsPressed());
    player->RaiseFocus(false);
    EXPECT_FALSE(device.IsPressed());
    EXPECT_EQ(Number("return button.cleared"), 2);

    // Clearing the source lets go too; a script that destroys the relay while it is read leaves nothing held.
    Run("button.IsPressed = true");
    player->RunFrame();
    Run("relay.source = nil");
    player->RunFrame();
    EXPECT_FALSE(device.IsPressed());
    // IsPressed is absent from the raw table, so reading it reaches the hook, which destroys the
    // relay and then answers true. That late answer must not press the device. ClearInputState is
    // a real field, so letting go doesn't go through the hook.
    Run("relay.source = setmetatable({ ClearInputState = function() end }, { __index = function(_, k) "
        "  if k == 'IsPressed' then Object.DestroyImmediate(relay) return true end end })");
    player->RunFrame();
    EXPECT_FALSE(device.IsPressed());
    EXPECT_FALSE(go->GetComponent<InputControlSource>());

    // A code outside the device's controls is an error logged at the hook.
    LogCapture log;
    // Assigning 600 is accepted here, and the error is looked for after a frame has run. The relay
    // above used 19, which lies inside the range of 1 to 519.
    Run("relay = GameObject.Find('FireButton'):AddComponent(InputControlSource) relay.control = 600 "
        "relay.source = button");
    player->RunFrame();
    EXPECT_TRUE(log.Contains("control must be 1 to 519, got 600", LogLevel::Error));
}

} // namespace
