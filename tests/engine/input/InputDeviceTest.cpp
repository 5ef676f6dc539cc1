#include "engine/input/InputDevice.h"
#include "engine/app/Screen.h"
#include "engine/input/Input.h"
#include "engine/input/PlayerActionSet.h"
#include "engine/input/TouchControl.h"
#include "engine/scene/GameObject.h"
#include "support/PlayerFixture.h"

namespace Engine {
namespace {

class InputDeviceTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Input::Reset();
        // TrackAreaInPercentTurnsDragsIntoTheRightStick derives its pixel rectangle from this
        // size, so a change here changes the rectangle expected there.
        Screen::SetResolution(1000, 500);
    }
    void TearDown() override {
        PlayerFixture::TearDown();
        Input::Reset();
    }
    // Bound when the fixture is constructed, before SetUp runs, so the tests rely on
    // ActiveDevice() staying the same object through player start and Input::Reset.
    InputDevice& device = InputDevice::ActiveDevice();
};

TEST_F(InputDeviceTest, TheFeedDrivesSticksAndKeysForAFrame) {
    Input::feed().LoadText("1 stick left 0.5 -1\n1 key W down\n2 stick left 0 0\n2 stick right 1 0\n"
                           "3 control 19 1\n",
                           "play.txt");
    player->RunFrame();
    EXPECT_EQ(Vector2(0.5f, -1.0f), device.LeftStick().Value());
    EXPECT_TRUE(device.LeftStick().WasPressed());
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::W));
    // The held W key alone gives 1 here, although the left stick stands at Y -1 in the same frame.
    EXPECT_EQ(1.0f, Input::GetAxis("Vertical"));
    player->RunFrame();
    // Frame 2 sets the left stick to (0, 0), which counts as a release. W has no event in this
    // frame, so it stays held but loses its down edge.
    EXPECT_FALSE(device.LeftStick().IsPressed());
    EXPECT_TRUE(device.LeftStick().WasReleased());
    EXPECT_EQ(1.0f, device.RightStick().X());
    EXPECT_TRUE(Input::GetKey(KeyCode::W)) << "held keys stay held";
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::W));
    player->RunFrame();
    // The recording addresses controls by number; code 19 is the one read back as Action1.
    EXPECT_TRUE(device.GetControl(InputControlType::Action1).WasPressed());
}

// A value set by code counts from then until the next frame begins. Each frame carries over only what
// changed, so this holds however many controls changed alongside and however often one was set.
TEST_F(InputDeviceTest, PressesAndReleasesLastUntilTheNextFrameWhateverElseChanged) {
    const int code = static_cast<int>(InputControlType::Action1);
    InputControl& c = device.GetControl(code);
    InputControl& last = device.GetControl(DEVICE_CONTROL_LAST);
    for (int i = 1; i <= DEVICE_CONTROL_LAST; ++i)
        device.SetControlValue(i, 1.0f);
    device.SetControlValue(code, 0.2f);
    device.SetControlValue(code, 1.0f); // set twice in one frame
    EXPECT_TRUE(c.WasPressed());
    EXPECT_TRUE(last.WasPressed());
    player->RunFrame();
    EXPECT_TRUE(c.IsPressed());
    EXPECT_FALSE(c.WasPressed()) << "held, not pressed again";
    EXPECT_FALSE(last.WasPressed());
    device.SetControlValue(code, 1.0f); // the same value again
    EXPECT_FALSE(c.WasPressed());
    player->RunFrame();
    device.SetControlValue(code, 0.0f);
    EXPECT_TRUE(c.WasReleased());
    player->RunFrame();
    EXPECT_FALSE(c.WasReleased());
    EXPECT_TRUE(last.IsPressed());
    device.SetControlValue(code, 1.0f);
    device.Reset();
    device.SetControlValue(code, 1.0f);
    EXPECT_TRUE(c.WasPressed()) << "after a reset, from nothing pressed";
    EXPECT_FALSE(last.IsPressed());
    player->RunFrame();
    EXPECT_FALSE(c.WasPressed());
}

TEST_F(InputDeviceTest, DisabledSticksReadZero) {
    device.LeftStick().SetValue(Vector2(0.3f, 0.4f));
    device.LeftStick().SetEnabled(false);
    // Disabling hides the stored value instead of clearing it: (0.3, 0.4) comes back below without
    // another SetValue. No frame has to run for either change to show.
    EXPECT_EQ(Vector2(), device.LeftStick().Value());
    EXPECT_FALSE(device.LeftStick().IsPressed());
    device.LeftStick().SetEnabled(true);
    EXPECT_EQ(Vector2(0.3f, 0.4f), device.LeftStick().Value());
    device.LeftStick().SetValue(Vector2(3, -3));
    // Each axis is clamped on its own, so (3, -3) becomes (1, -1) and is not scaled down to unit
    // length.
    EXPECT_EQ(Vector2(1, -1), device.LeftStick().Value());
}

TEST_F(InputDeviceTest, TouchesGoThroughTheirPhases) {
    InputFeed& feed = Input::feed();
    feed.Touch(4, TouchPhase::Began, Vector2(10, 10), 1);
    feed.Touch(4, TouchPhase::Moved, Vector2(15, 10), 2);
    // Frame 3 is left without an event on purpose: a finger that is down and does not move must
    // report Stationary there.
    feed.Touch(4, TouchPhase::Ended, Vector2(15, 12), 4);
    const TouchPhase phases[] = {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Stationary,
                                 TouchPhase::Ended};
    for (const TouchPhase phase : phases) {
        SCOPED_TRACE(static_cast<int>(phase));
        player->RunFrame();
        // ASSERT rather than EXPECT, because GetTouch(0) throws when there is no touch.
        ASSERT_EQ(1, Input::touchCount());
        EXPECT_EQ(phase, Input::GetTouch(0).phase);
    }
    // The delta is taken against the previous position, (15, 12) - (15, 10) = (0, 2). An ended
    // touch stays listed for its own frame and is gone one frame later.
    EXPECT_EQ(Vector2(0, 2), Input::GetTouch(0).deltaPosition);
    player->RunFrame();
    EXPECT_EQ(0, Input::touchCount());
    EXPECT_THROW(Input::GetTouch(0), std::out_of_range);
}

TEST_F(InputDeviceTest, TouchStickTurnsAFingerInItsAreaIntoTheLeftStick) {
    GameObject* go = GameObject::Create("Joystick");
    auto* stick = go->AddComponent<TouchStickControl>();
    stick->areaUnitType = TouchUnitType::Pixels;
    stick->activeArea = Rect(0, 0, 200, 200);
    stick->knobRange = 50.0f;
    stick->allowDragging = false;
    InputFeed& feed = Input::feed();
    feed.Touch(1, TouchPhase::Began, Vector2(300, 100), 1); // outside: ignored
    feed.Touch(0, TouchPhase::Began, Vector2(100, 100), 1);
    feed.Touch(0, TouchPhase::Moved, Vector2(125, 100), 2);
    feed.Touch(0, TouchPhase::Moved, Vector2(200, 100), 3); // beyond the range: clamped, origin stays
    feed.Touch(0, TouchPhase::Moved, Vector2(75, 100), 4);
    feed.Touch(0, TouchPhase::Ended, Vector2(75, 100), 5);
    // The stick is the offset from the origin divided by knobRange. With the origin at x 100 and a
    // range of 50, x 125 gives 25 / 50 = 0.5, x 200 gives 2 and is clamped to 1, x 75 gives -0.5,
    // and lifting the finger returns 0.
    const float expected[] = {0.0f, 0.5f, 1.0f, -0.5f, 0.0f};
    for (int frame = 0; frame < 5; ++frame) {
        SCOPED_TRACE(frame + 1);
        player->RunFrame();
        EXPECT_NEAR(expected[frame], device.LeftStick().X(), 1e-5f);
    }
    EXPECT_EQ(Vector2(100, 100), stick->origin());

    // With dragging the origin follows the finger beyond the range.
    stick->allowDragging = true;
    // Five frames have run, so this second gesture is stamped from 6 on.
    feed.Touch(0, TouchPhase::Began, Vector2(100, 100), 6);
    feed.Touch(0, TouchPhase::Moved, Vector2(200, 100), 7);
    feed.Touch(0, TouchPhase::Moved, Vector2(175, 100), 8);
    player->RunFrames(3);
    // At x 200 the finger is 100 from the origin, 50 beyond the range, so the origin moves from
    // 100 to 150. At x 175 the offset is then 25, which gives 25 / 50 = 0.5.
    EXPECT_EQ(Vector2(150, 100), stick->origin());
    EXPECT_NEAR(0.5f, device.LeftStick().X(), 1e-5f);

    // Hiding the control lets go of the finger.
    go->SetActive(false);
    // Read without running a frame: deactivation itself must zero the stick, although the feed
    // never ended the touch.
    EXPECT_EQ(Vector2(), device.LeftStick().Value());
}

TEST_F(InputDeviceTest, TrackAreaInPercentTurnsDragsIntoTheRightStick) {
    auto* track = GameObject::Create("Track")->AddComponent<TouchTrackControl>();
    track->areaUnitType = TouchUnitType::Percent;
    track->activeArea = Rect(50, 0, 50, 100); // right half of 1000 x 500
    EXPECT_EQ(Rect(500, 0, 500, 500), track->ActiveAreaPixels());
    track->scale = 0.1f;
    Input::feed().Touch(2, TouchPhase::Began, Vector2(600, 200), 1);
    Input::feed().Touch(2, TouchPhase::Moved, Vector2(605, 198), 2);
    player->RunFrames(2);
    // A track reports movement since the last frame, not position: (605, 198) - (600, 200) = (5,
    // -2), times the scale 0.1, gives (0.5, -0.2).
    EXPECT_NEAR(0.5f, device.RightStick().X(), 1e-5f);
    EXPECT_NEAR(-0.2f, device.RightStick().Y(), 1e-5f);
    player->RunFrame(); // the finger rests
    EXPECT_EQ(Vector2(), device.RightStick().Value());
}

TEST_F(InputDeviceTest, ActionsFollowTheirBindings) {
    PlayerActionSet set;
    PlayerAction& detector = set.CreatePlayerAction("ControllerDetector");
    detector.AddDefaultBinding(InputControlType::Action1);
    detector.AddDefaultBinding(MouseControl::LeftButton);
    detector.AddDefaultBinding(KeyCombo{KeyCode::LeftControl, KeyCode::S});
    EXPECT_THROW(set.CreatePlayerAction("ControllerDetector"), std::invalid_argument);
    // Control codes end at 519, so 520 is the first one past the range.
    EXPECT_THROW(detector.AddDefaultBindingControl(520), std::out_of_range);
    EXPECT_THROW(detector.AddDefaultBinding(static_cast<MouseControl>(16)), std::out_of_range);

    struct Row {
        const char* name;
        const char* feed;
        bool pressed;
    };
    // The rows build on each other, because keys and controls keep their state between frames.
    // LeftControl goes down in the third row and is never released, so S alone decides the
    // combination. The controller button is let go before the mouse row, so that the mouse binding
    // is what presses the action there.
    const Row rows[] = {
        {"nothing", "", false},
        {"one key of the combination", "key S down", false},
        {"the whole combination", "key LeftControl down", true},
        {"released", "key S up", false},
        {"controller button", "control 19 1", true},
        {"controller released", "control 19 0", false},
        {"mouse button", "mouse 0 down", true},
    };
    int frame = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ++frame;
        // The event is stamped with the number of the frame about to run. The first row has no
        // event and only runs its frame.
        if (*row.feed) Input::feed().LoadText(std::to_string(frame) + " " + row.feed, "actions");
        player->RunFrame();
        EXPECT_EQ(row.pressed, detector.IsPressed());
    }
    // The mouse button from the last row is still held, so the action can only read as released
    // because the set is disabled.
    set.Enabled = false;
    player->RunFrame();
    EXPECT_FALSE(detector.IsPressed());
    EXPECT_EQ(KeyCode::Backspace, KeyCodeFromLayerKey(1));
    EXPECT_EQ(KeyCode::None, KeyCodeFromLayerKey(110)) << "past the keys there are";
}

} // namespace
} // namespace Engine
