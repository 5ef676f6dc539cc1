// Stick and script input turned into throttle and steer, and the torque curve built from the top speed.
#include "ChassisTestFixture.h"

#include "engine/input/InputDevice.h"
#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "shell/TankControlType.h"

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace Engine;
using Game::GlobalData;

namespace {

// Feeds stick directions or script commands to a chassis and reads back Gas and Steer. The stick
// is shaped by thresholds in GlobalData, so tests that expect exact numbers set those first, after
// any Restart. Modes 0 and 2 also depend on a main camera, and CanControl gates them all. Most
// cases use a bare chassis and call one input function directly; the last test sends a device
// value through the owner's fixed step. The torque curve built by SetMoveSpeed is checked here
// too.
class ChassisInputTest : public ChassisFixture {
protected:
    void SetUp() override {
        ChassisFixture::SetUp();
        // ActiveDevice is shared beyond a single test, so a stick value left by one test would
        // reach the next without a reset on both sides.
        InputDevice::ActiveDevice().Reset();
    }
    void TearDown() override {
        InputDevice::ActiveDevice().Reset();
        ChassisFixture::TearDown();
    }
    // Round thresholds, so the expected values read off the stick.
    static void Thresholds() {
        // StickZ_Threshold divides turning on the spot from driving. The three StickX values are
        // dead zones for steering, and the Min and Max pairs bound the results, so a small steer
        // of 0.3 on the spot becomes 0.8.
        GlobalData::StickZ_Threshold = 0.2f;
        GlobalData::Gas_MinThreshold = 0.7f;
        GlobalData::Gas_MaxThreshold = 1.0f;
        GlobalData::ForwardStickX_Threshold = 0.15f;
        GlobalData::ForwardSteer_MinThreshold = 0.5f;
        GlobalData::ForwardSteer_MaxThreshold = 1.0f;
        GlobalData::BackStickX_Threshold = 0.15f;
        GlobalData::BackSteer_MinThreshold = 0.95f;
        GlobalData::BackSteer_MaxThreshold = 1.0f;
        GlobalData::StickX_Threshold = 0.15f;
        GlobalData::Steer_MinThreshold = 0.8f;
        GlobalData::Steer_MaxThreshold = 1.0f;
    }
    // A chassis on an object of its own with only a hull node, enough for the input paths; disabled, as it
    // has no wheels to animate.
    static Game::ChassisTrackBase* Bare() {
        auto* go = GameObject::Create("chassis");
        auto* c = go->AddComponent<Game::ChassisTrackBase>();
        c->SetEnabled(false);
        c->Hull = Node("Hull", go->transform(), Vector3());
        // Without control the input functions write zeros, whatever the stick says.
        c->CanControl = true;
        return c;
    }
};

TEST_F(ChassisInputTest, CommonPathFollowsTheThresholdsAndSteersTheNoseInReverse) {
    struct Row {
        const char* name;
        float x, z;
        bool power, backReverse;
        float gas, steer;
    };
    // Gas is the length of the whole stick vector, not its z part: about 0.943 forward and 0.949
    // backward here.
    const float fwd = std::sqrt(0.5f * 0.5f + 0.8f * 0.8f);
    const float back = std::sqrt(0.3f * 0.3f + 0.9f * 0.9f);
    // A z of size 0.2 already drives, while 0.19 still turns on the spot. Squaring applies only to
    // forward steer: 0.5 becomes 0.25, but the 0.8 on the spot and the 0.95 in reverse stay as
    // they are with power set. IsBackReverse changes only the sign of the steer in reverse.
    const Row rows[] = {
        {"on the spot, right", 0.3f, 0.0f, true, false, 0.0f, 0.8f},
        {"on the spot, left, a little forward", -0.5f, 0.1f, true, false, 0.0f, -0.8f},
        {"on the spot, full", 1.0f, -0.19f, true, false, 0.0f, 1.0f},
        {"on the spot, inside the dead zone", 0.1f, 0.1f, true, false, 0.0f, 0.0f},
        {"forward, straight: the minimum gas", 0.0f, 0.5f, true, false, 0.7f, 0.0f},
        {"forward at the stick threshold itself", 0.0f, 0.2f, true, false, 0.7f, 0.0f},
        {"forward beyond the maximum gas", 0.0f, 1.5f, true, false, 1.0f, 0.0f},
        {"forward right, squared", 0.5f, 0.8f, true, false, fwd, 0.25f},
        {"forward left, squared keeps the sign", -0.5f, 0.8f, true, false, fwd, -0.25f},
        {"forward left, not squared", -0.5f, 0.8f, false, false, fwd, -0.5f},
        {"forward, steer inside the dead zone", 0.1f, 0.9f, true, false, 0.9055385f, 0.0f},
        {"backward, straight", 0.0f, -0.5f, true, false, -0.7f, 0.0f},
        {"backward at the stick threshold itself", 0.0f, -0.2f, true, false, -0.7f, 0.0f},
        {"backward right: the nose turns right", 0.3f, -0.9f, true, false, -back, 0.95f},
        {"backward right, reversed like a car", 0.3f, -0.9f, true, true, -back, -0.95f},
        {"backward left: the nose turns left", -0.3f, -0.9f, false, false, -back, -0.95f},
        {"backward left, reversed like a car", -0.3f, -0.9f, false, true, -back, 0.95f},
        {"backward, steer inside the dead zone", 0.1f, -0.9f, true, false, -0.9055385f, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Restart(options);
        Thresholds();
        GlobalData::IsBackReverse = row.backReverse;
        Game::ChassisTrackBase* c = Bare();
        c->UpdateInputOPModeCommon(Vector3(row.x, 0.0f, row.z), row.power);
        EXPECT_NEAR(c->Gas, row.gas, 1e-5f);
        EXPECT_NEAR(c->Steer, row.steer, 1e-5f);
    }
}

TEST_F(ChassisInputTest, WithoutControlEveryModeLeavesNoInput) {
    Thresholds();
    GlobalData::IsBackReverse = false;
    struct Row {
        const char* name;
        void (Game::ChassisBase::*mode)(const Vector3&);
    };
    // There is no camera in any row. Mode 0 throws without one when it has control, so its row
    // also shows that the control check comes before the camera is needed.
    const Row rows[] = {{"mode 0", &Game::ChassisBase::UpdateInputOPMode0},
                        {"mode 1", &Game::ChassisBase::UpdateInputOPMode1},
                        {"mode 2, no camera", &Game::ChassisBase::UpdateInputOPMode2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Restart(options);
        Game::ChassisTrackBase* c = Bare();
        // Starting from nonzero input shows that each mode clears the fields; mode 2 would leave
        // them alone if it had control but no camera.
        c->Gas = 0.6f;
        c->Steer = -0.4f;
        c->CanControl = false;
        (c->*row.mode)(Vector3(0.5f, 0.0f, 0.8f));
        EXPECT_EQ(c->Gas, 0.0f);
        EXPECT_EQ(c->Steer, 0.0f);
    }
    Game::ChassisTrackBase* c = Bare();
    c->Gas = 0.6f;
    c->Steer = -0.4f;
    c->CanControl = false;
    c->UpdateInputOPModeCommon(Vector3(0.5f, 0.0f, 0.8f), true);
    EXPECT_EQ(c->Gas, 0.0f);
    EXPECT_EQ(c->Steer, 0.0f);

    c->SetCanControl(true);
    c->SetInput(1.0f, 0.5f);
    // No input function runs after this call, so the zeros below come from SetCanControl itself.
    c->SetCanControl(false);
    EXPECT_FALSE(c->CanControl);
    EXPECT_EQ(c->Gas, 0.0f) << "losing control drops the input";
    EXPECT_EQ(c->Steer, 0.0f);
}

TEST_F(ChassisInputTest, ModeOneIsTheCommonPathWithTheSquaredSteer) {
    Thresholds();
    Game::ChassisTrackBase* c = Bare();
    c->UpdateInputOPMode1(Vector3(-0.5f, 0.0f, 0.8f));
    EXPECT_NEAR(c->Steer, -0.25f, 1e-6f);
    EXPECT_GT(c->Gas, 0.9f);
}

TEST_F(ChassisInputTest, ModeZeroDrivesTowardsWhereTheCameraLooks) {
    struct Row {
        const char* name;
        float cameraYaw, hullYaw;
        float gas, steer;
    };
    // What counts is the camera's heading relative to the hull, so equal yaws of 60 drive straight
    // ahead. At a right angle the stick has no part along the hull, which becomes a turn on the
    // spot with the minimum steer of 0.8; straight ahead, 0.5 is raised to the minimum gas of 0.7.
    const Row rows[] = {
        {"camera along the hull: forward", 0.0f, 0.0f, 0.7f, 0.0f},
        {"camera along a turned hull: forward", 60.0f, 60.0f, 0.7f, 0.0f},
        {"camera to the right: turn clockwise on the spot", 90.0f, 0.0f, 0.0f, 0.8f},
        {"camera to the left: turn the other way", 270.0f, 0.0f, 0.0f, -0.8f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Restart(options);
        Thresholds();
        MainCamera(Quaternion::Euler(20.0f, row.cameraYaw, 0.0f));
        Game::ChassisTrackBase* c = Bare();
        c->transform()->SetRotation(Quaternion::Euler(0.0f, row.hullYaw, 0.0f));
        c->UpdateInputOPMode0(Vector3(0.0f, 0.0f, 0.5f));
        EXPECT_NEAR(c->Gas, row.gas, 1e-4f);
        EXPECT_NEAR(c->Steer, row.steer, 1e-4f);
    }
    Restart(options);
    Game::ChassisTrackBase* c = Bare();
    // Bare leaves control on, so the mode gets as far as looking for the camera.
    EXPECT_THROW(c->UpdateInputOPMode0(Vector3(0.0f, 0.0f, 1.0f)), std::runtime_error)
        << "needs a main camera";
}

TEST_F(ChassisInputTest, ModeTwoEasesTheGasAndDrivesForwardUpToNinetyWholeDegrees) {
    struct Row {
        const char* name;
        float degrees; // off the hull's heading, clockwise
        float target;
    };
    // The target is the full stick length with a sign, not its forward part. At 90.4 degrees the
    // stick already points slightly back, yet the whole-degree angle of 90 still means forward.
    const Row rows[] = {
        {"straight ahead", 0.0f, 1.0f},
        {"45 degrees left", -45.0f, 1.0f},
        {"90.4 degrees rounds down to 90: forward", 90.4f, 1.0f},
        {"91.5 degrees: backward", 91.5f, -1.0f},
        {"straight back", 180.0f, -1.0f},
        {"120 degrees left", -120.0f, -1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Restart(options);
        MainCamera(Quaternion::identity);
        Game::ChassisTrackBase* c = Bare();
        player->RunFrame(); // a frame's delta time for the throttle lag
        // One call moves the gas from 0 by the fraction k of the way to its target. The assertion
        // below guards against a frame with almost no delta time, where the check would pass on
        // nearly nothing.
        const float k = 10.0f * Time::deltaTime();
        ASSERT_GT(k, 0.1f);
        // With camera and hull both unrotated, the stick's angle is also its angle off the hull:
        // sine to the right, cosine ahead.
        const float a = row.degrees * Mathf::Deg2Rad;
        const Vector3 stick(std::sin(a), 0.0f, std::cos(a));
        c->UpdateInputOPMode2(stick);
        EXPECT_NEAR(c->Gas, row.target * k, 1e-5f) << "a tenth of a second's lag";
        // The sideways part of the stick, turned round with the throttle.
        const float sideways = std::sin(a);
        EXPECT_NEAR(c->Steer, c->Gas < 0.0f ? -sideways : sideways, 1e-5f);
        // If each call closes the fraction k of the gap, a k of 1/6 leaves (5/6)^31 after 31
        // calls, about 0.0035, which is inside the tolerance.
        for (int i = 0; i < 30; ++i)
            c->UpdateInputOPMode2(stick);
        EXPECT_NEAR(c->Gas, row.target, 0.01f) << "and then follows the stick";
    }
    Restart(options);
    Game::ChassisTrackBase* c = Bare();
    c->Gas = 0.3f;
    c->Steer = 0.2f;
    // Unlike mode 0, this mode returns without an error when there is no camera, and it keeps the
    // previous input instead of clearing it.
    c->UpdateInputOPMode2(Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(c->Gas, 0.3f) << "no main camera: the input stays";
    EXPECT_EQ(c->Steer, 0.2f);
}

TEST_F(ChassisInputTest, ScriptInputTurnsTheOtherWayInReverse) {
    struct Row {
        float gas, steer, storedSteer;
    };
    // Only negative gas flips the steer; with gas 0, a turn on the spot keeps its sign. One
    // chassis serves all rows because each call replaces both fields.
    const Row rows[] = {{-1.0f, 0.5f, -0.5f}, {1.0f, 0.5f, 0.5f}, {0.0f, -0.5f, -0.5f}, {-0.2f, -1.0f, 1.0f}};
    Game::ChassisTrackBase* c = Bare();
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "SetInput(" << row.gas << ", " << row.steer << ")");
        c->SetInput(row.gas, row.steer);
        EXPECT_EQ(c->Gas, row.gas);
        EXPECT_EQ(c->Steer, row.storedSteer);
    }
}

TEST_F(ChassisInputTest, TorqueCurveEasesFromFullAtStandstillToNoneAtTopSpeed) {
    Game::ChassisTrackBase* c = Bare();
    c->SetMoveSpeed(8.0f);
    EXPECT_EQ(c->SumMoveSpeed, 8.0f);
    ASSERT_TRUE(c->EngineTorqueCurve);
    const AnimationCurve& curve = *c->EngineTorqueCurve;
    EXPECT_NEAR(curve.Evaluate(-1.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(curve.Evaluate(0.0f), 1.0f, 1e-6f);
    // u is the speed over the top speed, here 2 / 8, so the value is 1 - 3/16 + 2/64 = 0.84375.
    // Below 0 and above 8 the end values hold.
    EXPECT_NEAR(curve.Evaluate(2.0f), 0.84375f, 1e-5f) << "1 - 3u^2 + 2u^3 at u = 1/4";
    EXPECT_NEAR(curve.Evaluate(4.0f), 0.5f, 1e-5f) << "half at half the top speed";
    EXPECT_NEAR(curve.Evaluate(8.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(curve.Evaluate(12.0f), 0.0f, 1e-6f);

    c->SetMoveSpeed(20.0f);
    // The curve is read through the chassis again, because the reference taken above belongs to
    // the earlier top speed.
    EXPECT_NEAR(c->EngineTorqueCurve->Evaluate(10.0f), 0.5f, 1e-5f) << "rebuilt for the new top speed";
    // With a top speed of 0 the ratio of speed to top speed has no value, so this case is defined
    // as no torque even at standstill.
    c->SetMoveSpeed(0.0f);
    EXPECT_EQ(c->EngineTorqueCurve->Evaluate(0.0f), 0.0f) << "no top speed, no torque";
    // The exception must come before SumMoveSpeed or the curve is touched; the next check relies
    // on the 0 from the call above.
    EXPECT_THROW(c->SetMoveSpeed(std::numeric_limits<float>::quiet_NaN()), std::invalid_argument);
    EXPECT_EQ(c->SumMoveSpeed, 0.0f) << "a refused speed changes nothing";

    Tune(*c);
    EXPECT_EQ(c->SumMoveSpeed, 8.0f) << "Init sets the top speed through SetMoveSpeed";
    EXPECT_NEAR(c->EngineTorqueCurve->Evaluate(4.0f), 0.5f, 1e-5f);
    EXPECT_EQ(c->SumHullRotation, 45.0f);
    EXPECT_EQ(c->AntiFlipOverForce, 15.0f);
}

// The owner's fixed step reads the device's left stick and picks the input mode from GlobalData.
TEST_F(ChassisInputTest, OwnerStepReadsTheLeftStickInTheChosenMode) {
    struct Row {
        int opMode;
        bool canControl;
        float gas, steer;
    };
    // A z of 0.5 gives the minimum gas of 0.7, and an x of 0.05 lies inside the dead zone, so
    // steer stays 0. Mode 0 agrees with mode 1 because the camera looks along the hull. Mode 7
    // selects no input function and leaves both at 0.
    const Row rows[] = {
        {1, true, 0.7f, 0.0f}, {1, false, 0.0f, 0.0f}, {0, true, 0.7f, 0.0f}, {7, true, 0.0f, 0.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "OpMode " << row.opMode << ", CanControl " << row.canControl);
        Restart(options);
        Thresholds();
        Ground();
        MainCamera(Quaternion::identity);
        GlobalData::OpMode = row.opMode;
        Vehicle v = Make(Vector3(0.0f, 0.6f, 0.0f));
        v.chassis->SetControlType(Game::TankControlType::MODE_OWNER);
        v.chassis->SetCanControl(row.canControl);
        InputDevice::ActiveDevice().LeftStick().SetValue(Vector2(0.05f, 0.5f));
        player->RunFrames(2); // the first frame is shorter than a fixed step
        // The stick's y becomes the z of StickDir. It is recorded in every row, including those
        // without control or with an unknown mode, where no gas follows from it.
        EXPECT_EQ(v.chassis->StickDir, Vector3(0.05f, 0.0f, 0.5f));
        EXPECT_NEAR(v.chassis->Gas, row.gas, 1e-5f);
        EXPECT_NEAR(v.chassis->Steer, row.steer, 1e-5f);
    }
}

} // namespace
