// The tracked chassis on real physics: driving, turning, braking, the engine speed and righting.
#include "ChassisTestFixture.h"

#include "engine/math/Mathf.h"
#include "shell/TankControlType.h"

#include <cmath>

using namespace Engine;
using Game::GlobalData;

namespace {

// Drives a chassis built by the fixture and reads the result back from the rigid body, the wheel
// colliders and the chassis's own fields. Some tests let physics run through Seconds and judge
// motion over time. Others write speeds, input or grounded flags by hand and call a single
// operation such as Move or AntiFlipOver, so one rule is seen without the rest of the simulation.
// Table tests call Restart for each row, and ground, vehicle and changed globals have to be set up
// again after it.
class ChassisDriveTest : public ChassisFixture {
protected:
    // Yaw read back, unwrapped to (-180, 180].
    static float Yaw(const Vehicle& v) {
        // Euler angles come back as 0 to 360, so 350 becomes -10 while 180 stays 180. Callers
        // subtract two yaws without wrapping, which holds only while the heading does not cross
        // 180 between the readings.
        const float y = v.root->transform()->eulerAngles().y;
        return y > 180.0f ? y - 360.0f : y;
    }
    // Checks pitch and roll only, so a hull that has turned to a new heading still passes.
    static void ExpectUpright(const Vehicle& v, float degrees) {
        const Vector3 e = v.root->transform()->eulerAngles();
        EXPECT_LT(FromLevel(e.x), degrees) << "pitch " << e.x;
        EXPECT_LT(FromLevel(e.z), degrees) << "roll " << e.z;
    }
};

TEST_F(ChassisDriveTest, ScriptInputSpeedsUpTurnsAtTheHullRateBrakesToAStopAndStaysUpright) {
    Ground();
    Vehicle v = Make(Vector3(0.0f, 0.6f, 0.0f));
    Game::ChassisTrackBase& c = *v.chassis;
    // In MODE_OWNER the fixed step fills the input from the device's stick; this test supplies its
    // own through SetInput.
    c.SetControlType(Game::TankControlType::MODE_AI);
    // The vehicle is created a little above the ground and needs this time to drop and settle
    // before the grounded flags and the resting speed mean anything.
    Seconds(1.0f);
    EXPECT_TRUE(c.IsLGrounded && c.IsRGrounded && c.IsFGrounded && c.IsBGrounded);
    EXPECT_LT(c.Speed, 0.05f) << "settled on its wheels, braking without input";
    EXPECT_EQ(v.body->drag(), GlobalData::RigidbodyDrag);

    c.SetInput(1.0f, 0.0f);
    Seconds(2.0f);
    const float early = c.Speed;
    EXPECT_GT(early, 1.5f) << "speeds up";
    // Drag is the second half of braking: RigidbodyDrag while the chassis brakes, zero as soon as
    // the throttle is used.
    EXPECT_EQ(v.body->drag(), 0.0f);
    for (Engine::WheelCollider* w : v.left)
        EXPECT_EQ(w->brakeTorque(), 0.0f);
    Seconds(4.0f);
    EXPECT_GT(c.Speed, early);
    // The drive torque is cut once Speed reaches SumMoveSpeed, but nothing pulls the hull back to
    // that exact value, hence the small margin above it.
    EXPECT_LE(c.Speed, c.SumMoveSpeed + 0.3f) << "no torque beyond the top speed";
    EXPECT_GT(v.root->transform()->position().z, 12.0f);
    EXPECT_NEAR(v.root->transform()->position().x, 0.0f, 0.2f) << "keeps straight";
    // Engine speed is linear in the speed: with 800 to 2400 rpm and a top speed of 8, 4 m/s gives
    // 1600. The tolerance has to cover the random noise that is added to EngineRPM.
    EXPECT_NEAR(c.EngineRPM, c.MinEngineRPM + (c.MaxEngineRPM - c.MinEngineRPM) * c.Speed / c.SumMoveSpeed,
                80.0f)
        << "revs with the speed";
    EXPECT_GT(c.WheelRPML, 0.0f) << "the wheels roll forward";
    EXPECT_GT(c.WheelRPMR, 0.0f);
    EXPECT_LT(c.TrackLMaterialOffset, 0.0f) << "the track texture runs back under a hull driving forward";
    EXPECT_LT(c.TrackRMaterialOffset, 0.0f);
    ExpectUpright(v, 3.0f);

    // Full steer with no throttle turns the hull at SumHullRotation.
    c.SetInput(0.0f, 1.0f);
    const float yaw0 = Yaw(v);
    Seconds(1.0f);
    EXPECT_NEAR(Yaw(v) - yaw0, 45.0f, 2.0f);
    // Half of the 45 degrees per second for one second gives -22.5, measured from a fresh yaw
    // because the hull is already turned.
    c.SetInput(0.0f, -0.5f);
    const float yaw1 = Yaw(v);
    Seconds(1.0f);
    EXPECT_NEAR(Yaw(v) - yaw1, -22.5f, 1.5f) << "half steer the other way: half the rate, counter-clockwise";

    c.SetInput(0.0f, 0.0f);
    Seconds(4.0f);
    EXPECT_LT(c.Speed, 0.05f) << "brakes to a stop";
    EXPECT_EQ(v.body->drag(), GlobalData::RigidbodyDrag);
    for (Engine::WheelCollider* w : v.right)
        EXPECT_EQ(w->brakeTorque(), c.BrakeTorque);
    ExpectUpright(v, 3.0f);

    // Reverse with a steer to the right: the script's steer turns the hull the other way.
    const Vector3 before = v.root->transform()->position();
    // The heading is kept from before the move, because the hull turns while it reverses and its
    // later forward axis would not describe the path.
    const Vector3 heading = v.root->transform()->forward();
    const float yaw2 = Yaw(v);
    const float offset = c.TrackLMaterialOffset;
    // SetInput stores this steer as -0.5, so 1.5 seconds at 45 degrees per second would turn the
    // hull by about -33.75 degrees. The -20 checked below leaves room for a slower start.
    c.SetInput(-1.0f, 0.5f);
    Seconds(1.5f);
    EXPECT_LT(c.WheelRPML, 0.0f) << "the fastest wheel backward is the least negative, still negative";
    EXPECT_GT(c.TrackLMaterialOffset, offset);
    EXPECT_LT(Vector3::Dot(v.root->transform()->position() - before, heading), -0.5f) << "drives backward";
    EXPECT_LT(Yaw(v) - yaw2, -20.0f);
    EXPECT_TRUE(c.IsLGrounded && c.IsRGrounded && c.IsFGrounded && c.IsBGrounded);
}

TEST_F(ChassisDriveTest, ATippedVehicleRightsItself) {
    struct Row {
        const char* name;
        float roll, force;
        bool rights;
    };
    // Both signs of roll and an angle past 90 are covered. The last row repeats the 120 degree
    // case without force and must stay tipped, which shows that the pushes and not gravity bring
    // the hull back.
    const Row rows[] = {
        {"on its left side, pushed", 90.0f, 15.0f, true},
        {"on its right side, pushed", 270.0f, 15.0f, true},
        {"more than half over, pushed", 120.0f, 15.0f, true},
        {"more than half over, no force", 120.0f, 0.0f, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Restart(options);
        Ground();
        Vehicle v = Make(Vector3(0.0f, 1.3f, 0.0f), Quaternion::Euler(0.0f, 0.0f, row.roll));
        Game::ChassisTrackBase& c = *v.chassis;
        c.SetControlType(Game::TankControlType::MODE_AI);
        // Written after Make so that the row's force is the one in effect during the six seconds.
        c.AntiFlipOverForce = row.force;
        Seconds(6.0f);
        const float roll = v.root->transform()->eulerAngles().z;
        if (row.rights) {
            EXPECT_LT(FromLevel(roll), 5.0f) << "roll " << roll;
            EXPECT_TRUE(c.IsLGrounded && c.IsRGrounded) << "back on its tracks";
        } else {
            // The hull may settle from 120 degrees onto its side, so the check asks only that it
            // is still far from level.
            EXPECT_GT(FromLevel(roll), 60.0f) << "roll " << roll;
        }
    }
}

TEST_F(ChassisDriveTest, BrakesWithoutInputOrAgainstTheDirectionOfTravel) {
    struct Row {
        const char* name;
        float yaw, velocityZ; // world velocity along +z
        float gas, steer;
        bool braking;
    };
    // Two reasons to brake are covered: gas and steer both near zero, or gas against the direction
    // of travel. Steer alone prevents the first, as in the row with gas 0.005 and steer 0.5, and
    // motion slower than 0.01 does not count as travel for the second.
    const Row rows[] = {
        {"rolling, gas 0 and steer 0.005", 0.0f, 2.0f, 0.0f, 0.005f, true},
        {"rolling backward, gas 0.5", 0.0f, -1.0f, 0.5f, 0.0f, true},
        {"facing back, rolling along its nose's opposite, gas 0.5", 180.0f, 1.0f, 0.5f, 0.0f, true},
        {"rolling forward, gas -0.5", 0.0f, 2.0f, -0.5f, 0.0f, true},
        {"gas 0.005 and steer 0.5", 0.0f, 2.0f, 0.005f, 0.5f, false},
        {"rolling forward, gas 0.5", 0.0f, 2.0f, 0.5f, 0.0f, false},
        {"creeping back slower than 0.01, gas 0.5", 0.0f, -0.005f, 0.5f, 0.0f, false},
        {"rolling backward, gas -0.5", 0.0f, -2.0f, -0.5f, 0.0f, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // IsBraking takes the speed along the nose. At yaw 180 the nose points to -z, so a world
        // velocity of 1 becomes -1, which is against gas 0.5 and therefore brakes.
        EXPECT_EQ(Game::ChassisTrackBase::IsBraking(row.gas, row.steer,
                                                    row.yaw == 0.0f ? row.velocityZ : -row.velocityZ),
                  row.braking);
        Restart(options);
        // A value unlike the starting drag of 1 and the free-rolling drag of 0, so each possible
        // outcome shows that Move wrote the drag.
        GlobalData::RigidbodyDrag = 3.5f;
        Vehicle v = Make(Vector3(0.0f, 5.0f, 0.0f), Quaternion::Euler(0.0f, row.yaw, 0.0f));
        v.body->SetDrag(1.0f);
        v.body->SetVelocity(Vector3(0.0f, 0.0f, row.velocityZ));
        // The fields are written directly because SetInput would flip the steer for negative gas.
        v.chassis->Gas = row.gas;
        v.chassis->Steer = row.steer;
        // Called without a physics step, so gravity and drag have not changed the velocity that
        // the braking decision reads.
        v.chassis->Move();
        EXPECT_EQ(v.body->drag(), row.braking ? 3.5f : 0.0f);
        for (Engine::WheelCollider* w : v.left)
            EXPECT_EQ(w->brakeTorque(), row.braking ? v.chassis->BrakeTorque : 0.0f);
        EXPECT_FALSE(v.chassis->IsLGrounded) << "in the air";
    }
}

TEST_F(ChassisDriveTest, EngineSpeedFollowsTheSpeedOrAClockwiseTurn) {
    struct Row {
        const char* name;
        float speed, yawRate; // m/s forward, rad/s about up
        float target;
    };
    // The speed term is 800 + 1600 * speed / 8, held at 2400 from the top speed up. A clockwise
    // spin of 0.5 rad/s is about 28.65 degrees per second, or 0.637 of the hull rate of 45, which
    // gives about 1819 rpm. The opposite spin adds nothing, so 2 m/s gives 1200.
    const Row rows[] = {
        {"standing", 0.0f, 0.0f, 800.0f},
        {"half the top speed", 4.0f, 0.0f, 1600.0f},
        {"beyond the top speed", 12.0f, 0.0f, 2400.0f},
        {"turning clockwise on the spot", 0.0f, 0.5f, 800.0f + 1600.0f * 0.5f * 57.29578f / 45.0f},
        {"turning counter-clockwise: the speed term only", 2.0f, -0.5f, 1200.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Restart(options);
        Vehicle v = Make(Vector3(0.0f, 5.0f, 0.0f));
        player->RunFrame();
        double sum = 0.0;
        int count = 0;
        for (int i = 0; i < 400; ++i) {
            // Both velocities are set again before each Move so that every call sees the same
            // motion. No frame runs inside the loop.
            v.body->SetVelocity(Vector3(0.0f, 0.0f, row.speed));
            v.body->SetAngularVelocity(Vector3(0.0f, row.yawRate, 0.0f));
            v.chassis->Move();
            // The first 200 calls let the engine speed settle on its target; only the last 200
            // enter the average.
            if (i >= 200) {
                sum += v.chassis->EngineRPM;
                ++count;
            }
        }
        EXPECT_NEAR(v.chassis->AngularVelocity, row.yawRate, 1e-5f);
        EXPECT_NEAR(v.chassis->EngineRPM, row.target, 60.0f) << "within the noise";
        // Whole numbers from -50 to 49 average -0.5, hence the shifted target. Averaging 200
        // readings allows a much tighter bound than the single reading above.
        EXPECT_NEAR(sum / count, row.target - 0.5, 15.0) << "noise drawn from -50 to 49";
    }
}

TEST_F(ChassisDriveTest, WheelTorqueIsCutAtTopSpeedAndInTheAirAndDampingFollowsTheGas) {
    Ground();
    Vehicle v = Make(Vector3(0.0f, 0.6f, 0.0f));
    // Torque is refused to a wheel off the ground, so the vehicle must land before the top speed
    // can be tested alone.
    Seconds(1.0f);
    Game::ChassisTrackBase& c = *v.chassis;
    const Game::WheelGroundData& w = c.WheelLD[1];
    ASSERT_TRUE(w.wheelCollider->isGrounded());
    // Speed is overwritten by hand and no frame runs afterwards, so the value holds for the calls
    // below. The limit is inclusive: 7.9 still gets torque, 8.0 does not.
    c.Speed = 7.9f;
    EXPECT_FALSE(c.OverTorque(w));
    c.ApplyMotorTorque(w, 300.0f);
    EXPECT_EQ(v.left[1]->motorTorque(), 300.0f);
    c.Speed = 8.0f;
    EXPECT_TRUE(c.OverTorque(w));
    // The collider still holds 300 from the call above, so a zero here shows that the torque is
    // actively cleared and not merely left unset.
    c.ApplyMotorTorque(w, 300.0f);
    EXPECT_EQ(v.left[1]->motorTorque(), 0.0f) << "none at the top speed";
    c.ApplyBrakeTorque(w, 1234.0f);
    EXPECT_EQ(v.left[1]->brakeTorque(), 1234.0f);

    struct Row {
        float gas, damping;
    };
    // Damping falls linearly from 500 to 50 with the size of the gas: 500 - 450 * 0.5 = 275. The
    // sign does not matter, and gas beyond 1 counts as 1.
    for (const Row& row : {Row{0.0f, 500.0f}, Row{0.5f, 275.0f}, Row{-1.0f, 50.0f}, Row{2.0f, 50.0f}}) {
        SCOPED_TRACE(testing::Message() << "gas " << row.gas);
        c.Gas = row.gas;
        c.Frictions(w);
        EXPECT_FLOAT_EQ(v.left[1]->wheelDampingRate(), row.damping);
    }

    Restart(options);
    Vehicle air = Make(Vector3(0.0f, 5.0f, 0.0f));
    // A standstill rules out the top speed as the reason, leaving only the missing ground contact.
    air.chassis->Speed = 0.0f;
    EXPECT_TRUE(air.chassis->OverTorque(air.chassis->WheelRD[0])) << "off the ground";
    air.chassis->ApplyMotorTorque(air.chassis->WheelRD[0], 300.0f);
    EXPECT_EQ(air.right[0]->motorTorque(), 0.0f);
}

TEST_F(ChassisDriveTest, RightingPushesOpenOutsideThirtyDegreesOfLevel) {
    struct Window {
        float angle, direction;
    };
    // The result is 1 above 30 and up to 180 inclusive, -1 above 180 and below 330, and 0
    // elsewhere. Both 30 and 330 belong to the level range, and 180 itself still goes the positive
    // way.
    const Window windows[] = {{0.0f, 0.0f},    {30.0f, 0.0f},   {30.5f, 1.0f},  {90.0f, 1.0f}, {180.0f, 1.0f},
                              {180.5f, -1.0f}, {329.5f, -1.0f}, {330.0f, 0.0f}, {359.0f, 0.0f}};
    for (const Window& w : windows) {
        SCOPED_TRACE(testing::Message() << "angle " << w.angle);
        EXPECT_EQ(Game::ChassisTrackBase::AntiFlipDirection(w.angle), w.direction);
    }
}

// The pushes on a hull in the air without gravity: which wheels are pushed shows in the velocity the step
// leaves along the hull's up (side and pitch pushes come in pairs, so one side alone moves the hull) and in
// the spin about the hull's forward (roll) or right (pitch) axis.
TEST_F(ChassisDriveTest, RightingPushesTheSideOrTheEndThatIsOffTheGround) {
    struct Row {
        const char* name;
        float pitch, roll;
        bool l, r, f, b, kinematic;
        int alongUp; // sign of the velocity along the hull's up
        bool rolls, pitches;
    };
    // For a direction of 1 the left side pushes along up and the right side against it; at 200
    // degrees the direction is -1, so the right side pushes along up. Two sides pushing together
    // cancel along up and leave only spin. A pitch push also requires both left and right to be
    // off the ground.
    const Row rows[] = {
        {"left in the air, tipped 40: the left pushes along up", 0.0f, 40.0f, false, true, true, true, false,
         1, true, false},
        {"right in the air, tipped 40: only the right pushes, against up", 0.0f, 40.0f, true, false, false,
         false, false, -1, true, false},
        {"right in the air, tipped 200: the right pushes along up", 0.0f, 200.0f, true, false, true, true,
         false, 1, true, false},
        {"both sides in the air, tipped 40: a pure roll", 0.0f, 40.0f, false, false, true, true, false, 0,
         true, false},
        {"tipped 20: nothing", 0.0f, 20.0f, false, false, false, false, false, 0, false, false},
        {"nose up 40, nothing grounded: front along up, back against", 40.0f, 0.0f, false, false, false,
         false, false, 0, false, true},
        {"nose up 40, back grounded: the front alone", 40.0f, 0.0f, false, false, false, true, false, 1,
         false, true},
        {"nose up 40, a side grounded: no pitch push", 40.0f, 0.0f, true, false, false, false, false, 0,
         false, false},
        {"kinematic: nothing", 0.0f, 40.0f, false, false, false, false, true, 0, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Restart(options);
        Vehicle v = Make(Vector3(0.0f, 20.0f, 0.0f), Quaternion::Euler(row.pitch, 0.0f, row.roll));
        // Without gravity, the velocity after the step comes from the pushes alone.
        v.body->SetUseGravity(false);
        v.body->SetIsKinematic(row.kinematic);
        Game::ChassisTrackBase& c = *v.chassis;
        // Set by hand because nothing lies under the hull, and the pairs of flags decide which
        // wheels push.
        c.IsLGrounded = row.l;
        c.IsRGrounded = row.r;
        c.IsFGrounded = row.f;
        c.IsBGrounded = row.b;
        const Transform& hull = *c.Hull;
        // The axes are taken before the step, since the pushes turn the hull and would turn the
        // axes with it.
        const Vector3 up = hull.up(), forward = hull.forward(), right = hull.right();
        c.AntiFlipOver();
        // A push reaches the velocity only when physics steps, and the first frame is shorter than
        // a fixed step.
        player->RunFrames(2); // one fixed step
        const float along = Vector3::Dot(v.body->velocity(), up);
        if (row.alongUp == 0)
            EXPECT_NEAR(along, 0.0f, 1e-3f);
        else
            EXPECT_GT(along * static_cast<float>(row.alongUp), 0.05f) << along;
        const Vector3 w = v.body->angularVelocity();
        // Only the presence of spin about each axis is compared, not its direction; the velocity
        // check above carries the sign.
        EXPECT_EQ(std::fabs(Vector3::Dot(w, forward)) > 1e-3f, row.rolls) << Vector3::Dot(w, forward);
        EXPECT_EQ(std::fabs(Vector3::Dot(w, right)) > 1e-3f, row.pitches) << Vector3::Dot(w, right);
    }
}

} // namespace
