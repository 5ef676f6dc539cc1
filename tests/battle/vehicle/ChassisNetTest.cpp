// A remote hull easing to its received pose, and the wheels, rollers and track textures it animates.
#include "ChassisTestFixture.h"

#include "engine/loop/Time.h"
#include "shell/TankControlType.h"

#include <cmath>

using namespace Engine;
using Game::GlobalData;

namespace {

// Each test hands the chassis a target pose through ChangeMoveTo, runs frames, then reads the hull
// transform, the two arrive flags and the wheel speeds. The last two tests leave the remote mode
// aside: one calls AnimateWheelNet by hand, the other lets the wheels follow real contacts.
class ChassisNetTest : public ChassisFixture {
protected:
    // With a sensitivity of 5, a step of 0.02 s closes 5 * 0.02 = 0.1 of the gap, the tenth that
    // the expected positions and angles rest on.
    void SetUp() override {
        // One fixed step per frame, so each frame closes one fraction of the gap.
        options.frameDelta = 0.02f;
        ChassisFixture::SetUp();
    }
    // A remote vehicle in the air without gravity, nothing to disturb the easing.
    Vehicle Remote(const Vector3& at) {
        // The first target is the vehicle's own pose, so the hull has nowhere to ease to until a
        // test sends another. The arguments are position, Euler angles, one value that no test
        // here checks, then the left and right wheel rpm.
        Vehicle v = Make(at);
        v.body->SetUseGravity(false);
        v.chassis->SetControlType(Game::TankControlType::MODE_NET);
        v.chassis->ChangeMoveTo(at.x, at.y, at.z, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        return v;
    }
};

TEST_F(ChassisNetTest, RemoteHullClosesTheSameFractionOfTheGapEachStep) {
    // The sensitivity and threshold are process-wide; the fixture's TearDown puts them back.
    GlobalData::NetHullMove_Sensitivity = 5.0f;
    GlobalData::NetHullMoveDistance_Threshold = 0.1f;
    Vehicle v = Remote(Vector3(0.0f, 20.0f, 0.0f));
    Game::ChassisTrackBase& c = *v.chassis;
    // Different speeds left and right, so swapped sides would show.
    c.ChangeMoveTo(10.0f, 20.0f, 0.0f, 0.0f, 0.0f, 0.0f, 99.0f, 120.0f, 110.0f);
    EXPECT_EQ(c.ChassisToPosition, Vector3(10.0f, 20.0f, 0.0f));
    EXPECT_EQ(c.WheelRPML, 120.0f);
    EXPECT_EQ(c.WheelRPMR, 110.0f);
    EXPECT_FALSE(c.NetHullPositionArrive);
    EXPECT_FALSE(c.NetHullRotationArrive);

    player->RunFrame();
    EXPECT_NEAR(v.root->transform()->position().x, 1.0f, 1e-3f) << "10 % of 10 m";
    player->RunFrame();
    EXPECT_NEAR(v.root->transform()->position().x, 1.9f, 1e-3f) << "then 10 % of the 9 m left";
    EXPECT_TRUE(c.NetHullRotationArrive) << "the rotation was there already";
    EXPECT_FALSE(c.NetHullPositionArrive);
    EXPECT_EQ(c.WheelRPML, 120.0f) << "the wheels turn while the hull moves";

    // The gap after n steps is 10 * 0.9^n: about 0.108 m after 43 steps and 0.097 m after 44. That
    // is within the 0.1 m threshold, so the hull stops near 9.903 m, well inside the 62 steps run
    // in total.
    player->RunFrames(60);
    EXPECT_TRUE(c.NetHullPositionArrive);
    const float x = v.root->transform()->position().x;
    EXPECT_GT(x, 9.9f - 1e-3f);
    EXPECT_LT(x, 10.0f) << "not snapped onto the target";
    EXPECT_EQ(c.WheelRPML, 0.0f) << "arrived: the wheels stop";
    EXPECT_EQ(c.WheelRPMR, 0.0f);
    EXPECT_NEAR(v.body->velocity().magnitude(), 0.0f, 0.5f);
}

TEST_F(ChassisNetTest, RemoteHullTurnsTowardsTheReceivedRotation) {
    GlobalData::NetHullRotate_Sensitivity = 5.0f;
    GlobalData::NetHullRotation_Threshold = 1.0f;
    Vehicle v = Remote(Vector3(0.0f, 20.0f, 0.0f));
    Game::ChassisTrackBase& c = *v.chassis;
    c.ChangeMoveTo(0.0f, 20.0f, 0.0f, 0.0f, 90.0f, 0.0f, 0.0f, 50.0f, 50.0f);
    const Quaternion target = Quaternion::Euler(0.0f, 90.0f, 0.0f);
    EXPECT_FLOAT_EQ(Quaternion::Angle(c.ChassisToRotation, target), 0.0f);
    float last = 90.0f;
    // The angle left goes 90, 81, 72.9 and so on. The upper bound demands progress on each step
    // and the lower one, 85 % of the last angle, rules out a jump.
    for (int i = 0; i < 5; ++i) {
        player->RunFrame();
        const float angle = Quaternion::Angle(v.root->transform()->rotation(), target);
        EXPECT_LT(angle, last);
        EXPECT_GT(angle, last * 0.85f) << "eases, a tenth of the way per step";
        last = angle;
    }
    // 90 * 0.9^n falls below the 1 degree threshold after 43 steps, so 85 in all leave ample room.
    player->RunFrames(80);
    EXPECT_TRUE(c.NetHullRotationArrive);
    EXPECT_LE(Quaternion::Angle(v.root->transform()->rotation(), target), 1.0f + 1e-3f);
    EXPECT_EQ(c.WheelRPML, 0.0f);
}

TEST_F(ChassisNetTest, NewPoseWithinTheThresholdsArrivesAtTheNextStep) {
    Vehicle v = Remote(Vector3(0.0f, 20.0f, 0.0f));
    Game::ChassisTrackBase& c = *v.chassis;
    // Lets the hull arrive at the pose Remote gave it, so that the flags are set before the next
    // call has to clear them.
    player->RunFrames(2);
    ASSERT_TRUE(c.NetHullPositionArrive && c.NetHullRotationArrive);
    const Vector3 at = v.root->transform()->position();
    c.ChangeMoveTo(at.x, at.y, at.z, 0.0f, 0.0f, 0.0f, 0.0f, 80.0f, 80.0f);
    EXPECT_FALSE(c.NetHullPositionArrive) << "cleared even for the same pose";
    EXPECT_FALSE(c.NetHullRotationArrive);
    // Replaces the previous target before a step has run. The offsets of 0.05 m and 0.5 degrees
    // must stay below the thresholds in GlobalData, which this test leaves at their current
    // values.
    c.ChangeMoveTo(at.x + 0.05f, at.y, at.z, 0.0f, 0.5f, 0.0f, 0.0f, 80.0f, 80.0f);
    player->RunFrame();
    EXPECT_TRUE(c.NetHullPositionArrive);
    EXPECT_TRUE(c.NetHullRotationArrive);
    EXPECT_EQ(c.WheelRPML, 0.0f);
    EXPECT_EQ(c.WheelRPMR, 0.0f);
    EXPECT_EQ(v.root->transform()->position(), at) << "within the thresholds the hull stays";
    EXPECT_TRUE(c.IsLGrounded && c.IsRGrounded) << "a remote hull does not measure its wheels";
}

TEST_F(ChassisNetTest, RemoteWheelsAndTracksTurnWithTheReceivedSpeeds) {
    Vehicle v = Make(Vector3(0.0f, 20.0f, 0.0f));
    v.body->SetUseGravity(false);
    Game::ChassisTrackBase& c = *v.chassis;
    c.Length = 6.0f;
    // Creates the track materials whose _Offset is read below; a missing destroyed material is
    // accepted.
    c.SetUpMaterial(c.BodyRender->material(), nullptr);
    player->RunFrame();
    // Set after the last frame this test runs, so the loop below works with exactly these speeds.
    // The opposite signs check that each side follows its own.
    c.WheelRPML = 100.0f;
    c.WheelRPMR = -50.0f;
    const float dt = Time::deltaTime();
    // 1 / 0.02 = 50 calls; rounding keeps float error from dropping one.
    const int frames = static_cast<int>(std::lround(1.0f / dt));
    for (int i = 0; i < frames; ++i)
        c.AnimateWheelNet();
    // 100 rpm is 10.47 rad/s, on a 0.4 m radius 4.19 m in a second. Over twice the 6 m length that
    // is 0.349, with the sign opposite to the rpm. The right side at -50 rpm gives half of it,
    // positive.
    EXPECT_NEAR(c.TrackLMaterialOffset, -0.349f, 1e-3f) << "100 rpm, 0.4 m wheels, a 6 m hull: a second";
    EXPECT_NEAR(c.TrackRMaterialOffset, 0.1745f, 1e-3f);
    EXPECT_FLOAT_EQ(c.TrackLMaterial->GetFloat("_Offset"), c.TrackLMaterialOffset);
    EXPECT_FLOAT_EQ(c.TrackRMaterial->GetFloat("_Offset"), c.TrackRMaterialOffset);
    // 100 rpm is 600 degrees a second.
    const Quaternion spunL = Quaternion::Euler(240.0f, 0.0f, 0.0f);
    const Quaternion spunR = Quaternion::Euler(-300.0f, 0.0f, 0.0f);
    for (const Game::WheelGroundData& w : c.WheelLD)
        EXPECT_LT(Quaternion::Angle(w.wheelBone->localRotation(), spunL), 0.5f);
    for (const Game::WheelGroundData& w : c.WheelRD)
        EXPECT_LT(Quaternion::Angle(w.wheelBone->localRotation(), spunR), 0.5f);
    // The rollers have half the road wheels' radius and still turn by the same angle: it follows
    // from the rpm, not from the rim speed.
    EXPECT_LT(Quaternion::Angle(c.WheelLU[0].wheelRoot->localRotation(), spunL), 0.5f);
    EXPECT_LT(Quaternion::Angle(c.WheelRU[0].wheelRoot->localRotation(), spunR), 0.5f);
}

TEST_F(ChassisNetTest, LocalWheelsSitOnTheGroundOrHangOnTheirSuspension) {
    Ground();
    Vehicle v = Make(Vector3(0.0f, 0.6f, 0.0f));
    Game::ChassisTrackBase& c = *v.chassis;
    player->RunFrames(60);
    for (const Game::WheelGroundData& w : c.WheelLD) {
        SCOPED_TRACE(w.wheelBone->name());
        ASSERT_TRUE(w.wheelCollider->isGrounded());
        WheelHit hit;
        ASSERT_TRUE(w.wheelCollider->GetGroundHit(hit));
        // The contact point is taken into hull space, because the bones' local positions are
        // relative to Hull; one radius above it lies the wheel's centre.
        const float y = c.Hull->InverseTransformPoint(hit.point).y + WHEEL_RADIUS;
        EXPECT_NEAR(w.wheelBone->localPosition().y, y, 1e-4f) << "on the contact";
        EXPECT_NEAR(w.trackBone->localPosition().y, y - WHEEL_RADIUS, 1e-4f) << "the track under the wheel";
        EXPECT_EQ(w.wheelBone->localPosition().z, w.wheelColliderRoot->localPosition().z) << "x and z kept";
    }

    Restart(options);
    Vehicle air = Make(Vector3(0.0f, 20.0f, 0.0f));
    air.body->SetUseGravity(false);
    player->RunFrames(2);
    const Game::WheelGroundData& w = air.chassis->WheelRD[2];
    // Hanging: radius less the spring's share of the travel, 0.4 - 0.3 * 0.5.
    EXPECT_NEAR(w.wheelBone->localPosition().y, 0.25f, 1e-5f);
    // 0.25 - 0.4 = -0.15: in the air too, the track bone stays one radius below the wheel.
    EXPECT_NEAR(w.trackBone->localPosition().y, -0.15f, 1e-5f);
    EXPECT_EQ(air.chassis->AnimateOneWheel(w), 0.0f) << "a wheel at rest turns by nothing";
}

} // namespace
