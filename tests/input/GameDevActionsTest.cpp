/*
 * Checks that one action reacts to whatever control is used, on a controller, the mouse or the
 * keyboard. Constructing the action set binds the controls in a fixed order, and the first test
 * walks that list by kind and code. The second test feeds raw input, runs a player frame so that
 * the action picks it up, and reads the action's state.
 */
#include "input/GameDevActions.h"
#include "engine/input/Input.h"
#include "engine/input/InputControlType.h"
#include "support/PlayerFixture.h"

using namespace Engine;
using Game::GameDevActions;
using Kind = PlayerAction::Binding::Kind;

namespace {

class GameDevActionsTest : public PlayerFixture {
protected:
    // Input state is shared through static functions, so it is reset after the base set-up and
    // again before the base tear-down, to keep presses from leaking between tests.
    void SetUp() override {
        PlayerFixture::SetUp();
        Input::Reset();
    }
    void TearDown() override {
        Input::Reset();
        PlayerFixture::TearDown();
    }
};

TEST_F(GameDevActionsTest, TheDetectorIsBoundToEveryControlOfEveryDeviceInOrder) {
    GameDevActions actions;
    ASSERT_EQ(1u, actions.Actions().size());
    EXPECT_EQ(&actions.ControllerDetector, actions.GetPlayerActionByName("ControllerDetector"));
    EXPECT_EQ(nullptr, actions.Up);
    EXPECT_EQ(nullptr, actions.Move);

    const auto& bindings = actions.ControllerDetector.bindings();
    // One index runs through all three loops, so the order is checked as well: device controls,
    // then mouse controls, then keys.
    std::size_t at = 0;
    for (int code = 1; code <= DEVICE_CONTROL_LAST; ++code, ++at) {
        ASSERT_LT(at, bindings.size());
        ASSERT_EQ(Kind::Device, bindings[at].kind);
        ASSERT_EQ(code, bindings[at].code);
    }
    for (int code = 1; code <= MOUSE_CONTROL_LAST; ++code, ++at) {
        ASSERT_LT(at, bindings.size());
        ASSERT_EQ(Kind::Mouse, bindings[at].kind);
        ASSERT_EQ(code, bindings[at].code);
    }
    int keys = 0;
    for (int code = 1; code <= LAYER_KEY_LAST; ++code) {
        const KeyCode key = KeyCodeFromLayerKey(code);
        // Some codes have no matching key and get no binding, so the index must stay where it is.
        if (key == KeyCode::None) continue;
        ++keys;
        ASSERT_LT(at, bindings.size());
        ASSERT_EQ(Kind::Keys, bindings[at].kind);
        ASSERT_EQ(std::vector<KeyCode>{key}, bindings[at].keys.keys());
        ++at;
    }
    // The index has passed all expected bindings, so equality rules out extra ones at the end.
    EXPECT_EQ(bindings.size(), at);
    // Guards against a mapping that returns None for nearly all codes, with which the loop above
    // would pass while checking little.
    EXPECT_GT(keys, 100);
}

TEST_F(GameDevActionsTest, AnyDeviceTriggersTheDetector) {
    struct Row {
        const char* name;
        // The lambdas in the rows capture nothing, so they convert to plain function pointers.
        void (*press)();
        Kind kind;
    };
    const Row rows[] = {
        {"a key", [] { Input::feed().KeyDown(KeyCode::Z); }, Kind::Keys},
        {"the last device control", [] { Input::feed().SetControl(DEVICE_CONTROL_LAST, 1.0f); },
         Kind::Device},
        {"a mouse button", [] { Input::feed().MouseButton(0, true); }, Kind::Mouse},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows do not release what they press, so the player is restarted and the input reset
        // before the next set of actions is made.
        Restart(options);
        Input::Reset();
        GameDevActions actions;
        // A frame without input comes first, to show that the detector is not pressed on its own.
        player->RunFrame();
        EXPECT_FALSE(actions.ControllerDetector.IsPressed());
        row.press();
        player->RunFrame();
        EXPECT_TRUE(actions.ControllerDetector.WasPressed());
        EXPECT_EQ(row.kind, actions.ControllerDetector.lastInputType());
    }
}

} // namespace
