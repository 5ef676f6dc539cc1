// Late-frame aiming: the gun's pitch limits, camera-led and target-led yaw, remote easing and the hand-over
// of aim between turrets.
#include "TurretTestFixture.h"

#include "battle/vehicle/TurretLaser.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace TurretTest;
using Engine::Quaternion;
using Engine::Vector3;
using Game::TankControlType;

namespace {

// The tests give a turret something to follow, such as an aim point, a camera heading or received
// network angles, run a known number of frames and compare the yaw node's and gun's rotations with
// hand-computed angles. Speeds are in degrees per second and a frame lasts 1/60 s, so a speed of
// 60 moves one degree per frame. Player turrets take their yaw from the camera, computer turrets
// from the tank's aim, and remote ones ease towards the angles passed to ChangeMoveTo. The last
// tests hand rotations from one turret to another.
class TurretAim : public TurretFixture {};

// Counts the target-search steps the engine's hooks run.
class CountingTurret : public Game::TurretBase {
public:
    int los = 0, nlos = 0, defaults = 0;
    // The overrides replace the real searches, so a run changes nothing but the counters.
    void FindTargetLOS() override { ++los; }
    void FindTargetNLOS() override { ++nlos; }
    void FindTargetDefault() override { ++defaults; }
};

// Relative to the hull, whereas WorldYaw includes the hull's own turn: with the hull at 40 and the
// turret facing 30 in the world, this gives -10.
float LocalYaw(const Engine::Transform* node) {
    return Signed(node->localEulerAngles().y);
}

float WorldYaw(const Engine::Transform* node) {
    return Signed(node->eulerAngles().y);
}

TEST_F(TurretAim, GunTiltStaysWithinItsLimitsHoweverHighOrLowTheAim) {
    // The gun base is at (0, 2, 1) while the turret faces +z; limits: up -15, down 10.
    const Vector3 gunAt(0.0f, 2.0f, 1.0f);
    // A point 40 m ahead and 40 * tan(5°), about 3.5 m, higher lies exactly 5 degrees up from the
    // gun base. Tilt counts upwards as negative.
    const float tan5 = std::tan(5.0f * Engine::Mathf::Deg2Rad);
    const float tan8 = std::tan(8.0f * Engine::Mathf::Deg2Rad);
    struct Case {
        const char* what;
        Vector3 aim;
        float tilt;
    };
    // The two straight rows keep 0.01 m of forward offset, so the aim is almost vertical yet still
    // has a heading.
    const Case cases[] = {
        {"far above", gunAt + Vector3(0.0f, 1000.0f, 20.0f), -15.0f},
        {"straight above", gunAt + Vector3(0.0f, 1000.0f, 0.01f), -15.0f},
        {"far below", gunAt + Vector3(0.0f, -1000.0f, 20.0f), 10.0f},
        {"straight below", gunAt + Vector3(0.0f, -1000.0f, 0.01f), 10.0f},
        {"5 degrees up", gunAt + Vector3(0.0f, 40.0f * tan5, 40.0f), -5.0f},
        {"8 degrees down", gunAt + Vector3(0.0f, -40.0f * tan8, 40.0f), 8.0f},
    };
    for (const std::int32_t control : {TankControlType::MODE_AI, TankControlType::MODE_OWNER})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) +
                         (control == TankControlType::MODE_AI ? " (computer)" : " (player)"));
            Restart(options);
            MainCamera();
            Mounted(control);
            // A computer turret treats id 0 as having no target, so any aim test for it needs a
            // non-zero id.
            tank->AimObjId = 7;
            tank->Aim = c.aim;
            player->RunFrames(40);
            EXPECT_NEAR(Tilt(gun->localRotation()), c.tilt, 0.05f);
            EXPECT_NEAR(LocalYaw(yaw), 0.0f, 0.05f);
            // LastGunRotation holds the world rotation, not the local tilt.
            EXPECT_LT(Quaternion::Angle(turret->LastGunRotation, gun->rotation()), 0.01f);
        }
}

TEST_F(TurretAim, GunTiltsAtItsSpeedAndANonLineOfSightGunDoesNotTilt) {
    MainCamera();
    Limits slow;
    slow.gunSpeed = 60.0f; // 1 degree per frame
    Mounted(TankControlType::MODE_AI, Game::TurretAimType::LOS, slow);
    tank->AimObjId = 7;
    tank->Aim = Vector3(0.0f, -1000.0f, 20.0f);
    player->RunFrames(3);
    // Three frames at 1 degree each stay well short of the 10 degree limit, so the speed alone
    // decides this value.
    EXPECT_NEAR(Tilt(gun->localRotation()), 3.0f, 0.01f);

    Restart(options);
    MainCamera();
    Mounted(TankControlType::MODE_AI, Game::TurretAimType::NLOS);
    tank->AimObjId = 7;
    tank->Aim = Vector3(0.0f, -1000.0f, 20.0f);
    // The aim is the same steep one as above, so the gun would visibly tilt if this aim type
    // allowed it.
    player->RunFrames(10);
    EXPECT_NEAR(Tilt(gun->localRotation()), 0.0f, 1e-4f);
}

TEST_F(TurretAim, OnlyTheLocalPlayersControlledTurretSearchesEachFixedStep) {
    struct Case {
        std::int32_t control;
        const char* aimType;
        bool canControl;
        bool los, nlos, defaults;
    };
    // The aim type picks which of the two searches runs, while the default aim point is refreshed
    // for either type.
    const Case cases[] = {
        {TankControlType::MODE_OWNER, "LOS", true, true, false, true},
        {TankControlType::MODE_OWNER, "NLOS", true, false, true, true},
        {TankControlType::MODE_OWNER, "LOS", false, false, false, false},
        {TankControlType::MODE_AI, "LOS", true, false, false, false},
        {TankControlType::MODE_NET, "NLOS", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.aimType) + ", control " + std::to_string(c.control) +
                     (c.canControl ? "" : ", no control"));
        Restart(options);
        MainCamera();
        Tank();
        // Destroyed at once rather than at the end of the frame, so that the yaw node never
        // carries two turrets while frames run.
        Engine::Object::DestroyImmediate(turret);
        auto* counting = yaw->gameObject()->AddComponent<CountingTurret>();
        // The new component starts without the links the old one had, so the gun and the tank's
        // turret are connected by hand before Init.
        counting->Gunbase = gun;
        tank->Turret = counting;
        Init(counting, c.control, c.aimType);
        counting->SetCanControl(c.canControl);
        player->RunFrames(6); // 0.1 s: five fixed steps of 0.02 s, six late frames
        EXPECT_EQ(counting->los, c.los ? 5 : 0);
        EXPECT_EQ(counting->nlos, c.nlos ? 5 : 0);
        // The default aim point is counted per late frame, hence 6, while the searches are counted
        // per fixed step, hence 5.
        EXPECT_EQ(counting->defaults, c.defaults ? 6 : 0);
    }
}

TEST_F(TurretAim, PlayerTurretKeepsItsWorldHeadingWhileTheHullTurnsUnderIt) {
    Engine::Camera* camera = MainCamera(30.0f);
    Mounted(TankControlType::MODE_OWNER);
    tank->Aim = Vector3(0.0f, 2.0f, 40.0f);
    player->RunFrames(5);
    ASSERT_NEAR(WorldYaw(yaw), 30.0f, 0.01f);

    // Slowed so far that turning back cannot hide an error: a turret carried along by the hull
    // would face 70 and regain only 0.1 degree in the frame.
    turret->TurretRotateSpeed = 6.0f; // 0.1 degree per frame
    tank->transform()->SetRotation(Quaternion::Euler(0.0f, 40.0f, 0.0f));
    player->RunFrames(1);
    EXPECT_NEAR(WorldYaw(yaw), 30.0f, 0.01f);
    // The world heading of 30 less the hull's 40.
    EXPECT_NEAR(LocalYaw(yaw), -10.0f, 0.01f);
    // Only the turn about the hull's up axis is kept.
    EXPECT_NEAR(Signed(yaw->localEulerAngles().x), 0.0f, 1e-3f);
    EXPECT_NEAR(Signed(yaw->localEulerAngles().z), 0.0f, 1e-3f);

    // The camera turns: the turret follows at its speed.
    camera->transform()->SetRotation(Quaternion::Euler(10.0f, 35.0f, 0.0f));
    player->RunFrames(1);
    // One frame's step from 30 towards the camera's 35; the camera's 10 degree pitch plays no part
    // in the yaw.
    EXPECT_NEAR(WorldYaw(yaw), 30.1f, 0.01f);
    EXPECT_LT(Quaternion::Angle(turret->LastTurretRotation, yaw->rotation()), 0.01f);
}

TEST_F(TurretAim, PlayerTurretInOpMode1TurnsBackStraightAheadAtItsSpeed) {
    MainCamera(60.0f);
    Mounted(TankControlType::MODE_OWNER);
    player->RunFrames(5);
    ASSERT_NEAR(LocalYaw(yaw), 60.0f, 0.01f);

    // The camera still faces 60, so any movement towards 0 shows that its heading is no longer
    // followed.
    Game::GlobalData::OpMode = 1;
    turret->TurretRotateSpeed = 30.0f; // half a degree per frame
    player->RunFrames(1);
    EXPECT_NEAR(LocalYaw(yaw), 59.5f, 0.01f);
    // The remaining 59.5 degrees take 119 frames at half a degree each; the rest are spare and
    // show that it does not overshoot.
    player->RunFrames(130);
    EXPECT_NEAR(LocalYaw(yaw), 0.0f, 0.01f);
}

TEST_F(TurretAim, ComputerTurretTurnsTowardsItsTargetAndBackWithoutOne) {
    MainCamera();
    Limits slow;
    slow.turretSpeed = 60.0f;
    Mounted(TankControlType::MODE_AI, Game::TurretAimType::LOS, slow);
    tank->AimObjId = 5;
    tank->Aim = Vector3(30.0f, 2.0f, 30.0f); // 45 degrees to the right of the turret
    player->RunFrames(1);
    EXPECT_NEAR(LocalYaw(yaw), 1.0f, 0.01f);
    // 44 degrees are left at one per frame, so the turret arrives and then has to hold its
    // heading.
    player->RunFrames(80);
    EXPECT_NEAR(LocalYaw(yaw), 45.0f, 0.05f);

    tank->AimObjId = 0; // nothing to attack: straight ahead over the hull
    player->RunFrames(80);
    EXPECT_NEAR(LocalYaw(yaw), 0.0f, 0.01f);
}

TEST_F(TurretAim, TurretDoesNotAimWithoutControlOrAMainCamera) {
    // Each row takes away just one condition: the first has control but no camera, the second a
    // camera but no control.
    for (const bool withCamera : {false, true}) {
        SCOPED_TRACE(withCamera ? "control off" : "no main camera");
        Restart(options);
        if (withCamera) MainCamera();
        Mounted(TankControlType::MODE_AI);
        if (withCamera) turret->SetCanControl(false);
        // Starting at 20 degrees makes any aiming visible, since the target lies at -45 and
        // straight ahead is 0.
        yaw->SetLocalRotation(Quaternion::Euler(0.0f, 20.0f, 0.0f));
        tank->AimObjId = 5;
        tank->Aim = Vector3(-30.0f, -30.0f, 30.0f);
        player->RunFrames(10);
        EXPECT_NEAR(LocalYaw(yaw), 20.0f, 1e-3f);
        EXPECT_NEAR(Tilt(gun->localRotation()), 0.0f, 1e-4f);
    }
}

TEST_F(TurretAim, RemoteTurretEasesTowardsReceivedAnglesAndStopsWithinTheThreshold) {
    Game::GlobalData::NetTurretRotate_Sensitivity = 6.0f; // a tenth of the way per 1/60 s frame
    Game::GlobalData::NetTurretRotate_Threshold = 2.0f;
    Game::GlobalData::NetGunRotate_Sensitivity = 3.0f;
    Game::GlobalData::NetGunRotate_Threshold = 0.5f;
    Mounted(TankControlType::MODE_NET);
    // The angles are stored as rotations local to each node, yaw about y and tilt about x; the
    // nodes themselves move only when frames run.
    turret->ChangeMoveTo(90.0f, 8.0f);
    const Quaternion yawTo = Quaternion::Euler(0.0f, 90.0f, 0.0f);
    const Quaternion gunTo = Quaternion::Euler(8.0f, 0.0f, 0.0f);
    EXPECT_LT(Quaternion::Angle(turret->TurretToRotation, yawTo), 1e-3f);
    EXPECT_LT(Quaternion::Angle(turret->GunToRotation, gunTo), 1e-3f);

    player->RunFrames(1);
    EXPECT_LT(Quaternion::Angle(yaw->localRotation(), Quaternion::Lerp(Quaternion::identity, yawTo, 0.1f)),
              1e-3f);
    // The gun's share per frame is 3 / 60, half that of the yaw node.
    EXPECT_LT(Quaternion::Angle(gun->localRotation(), Quaternion::Lerp(Quaternion::identity, gunTo, 0.05f)),
              1e-3f);
    EXPECT_FALSE(turret->NetRurretRotationArrive);
    EXPECT_FALSE(turret->NetGunRotationArrive);

    // The yaw error shrinks by about a tenth per frame, so 90 degrees falls below 2 after some 37
    // frames. The cap of 300 turns a turret that never arrives into a failed assertion instead of
    // an endless loop.
    for (int i = 0; i < 300 && !(turret->NetRurretRotationArrive && turret->NetGunRotationArrive); ++i)
        player->RunFrames(1);
    ASSERT_TRUE(turret->NetRurretRotationArrive);
    ASSERT_TRUE(turret->NetGunRotationArrive);
    // Stopped short of the exact angles, within the thresholds, and stays there.
    const Quaternion yawAt = yaw->localRotation();
    const Quaternion gunAt = gun->localRotation();
    EXPECT_LE(Quaternion::Angle(yawAt, yawTo), 2.0f);
    // The last step starts above 2 degrees and removes only about a tenth, so it ends near 1.8 or
    // higher; a smaller value would mean the node had snapped or kept easing.
    EXPECT_GT(Quaternion::Angle(yawAt, yawTo), 1.0f);
    EXPECT_LE(Quaternion::Angle(gunAt, gunTo), 0.5f);
    EXPECT_GT(Quaternion::Angle(gunAt, gunTo), 0.1f);
    player->RunFrames(10);
    // Exact equality, because a node that has arrived must not be written again, not even by a
    // tiny step.
    EXPECT_EQ(yaw->localRotation(), yawAt);
    EXPECT_EQ(gun->localRotation(), gunAt);

    // A new target starts the easing again.
    turret->ChangeMoveTo(0.0f, 0.0f);
    EXPECT_FALSE(turret->NetRurretRotationArrive);
    EXPECT_FALSE(turret->NetGunRotationArrive);
    player->RunFrames(1);
    // The easing starts from where the node had stopped, not from the exact 90 degrees it never
    // reached.
    EXPECT_LT(Quaternion::Angle(yaw->localRotation(), Quaternion::Lerp(yawAt, Quaternion::identity, 0.1f)),
              1e-3f);
}

TEST_F(TurretAim, CopyRotationFromAnotherTakesOverAimRememberedRotationsAndNetworkTargets) {
    Tank("first");
    // The second Tank call points the fixture's turret, yaw and gun at the new vehicle, so the
    // first one's are saved beforehand.
    Game::TurretBase* first = turret;
    first->Turret = yaw;
    Engine::Transform* firstYaw = yaw;
    Engine::Transform* firstGun = gun;
    Tank("second");
    turret->Turret = yaw;

    firstYaw->SetLocalRotation(Quaternion::Euler(0.0f, 40.0f, 0.0f));
    firstGun->SetLocalRotation(Quaternion::Euler(7.0f, 0.0f, 0.0f));
    // Deliberately unlike the node's 40 degrees, so a copy that recomputed the remembered rotation
    // from the node would fail.
    first->LastTurretRotation = Quaternion::Euler(0.0f, 123.0f, 0.0f);
    first->LastGunRotation = Quaternion::Euler(-4.0f, 123.0f, 0.0f);
    first->ChangeMoveTo(77.0f, 3.0f);

    turret->CopyRotationFromAnother(first);
    EXPECT_EQ(yaw->localRotation(), firstYaw->localRotation());
    EXPECT_EQ(gun->localRotation(), firstGun->localRotation());
    EXPECT_EQ(turret->LastTurretRotation, first->LastTurretRotation);
    EXPECT_EQ(turret->LastGunRotation, first->LastGunRotation);
    EXPECT_EQ(turret->TurretToRotation, first->TurretToRotation);
    EXPECT_EQ(turret->GunToRotation, first->GunToRotation);
    // Only aim moves; the other turret keeps its own.
    EXPECT_NEAR(LocalYaw(firstYaw), 40.0f, 1e-3f);

    // A null source is refused with an exception rather than ignored.
    EXPECT_THROW(turret->CopyRotationFromAnother(nullptr), std::invalid_argument);
}

TEST_F(TurretAim, EquipmentSharesTheBaseYawNodeAndHandsAimBack) {
    MainCamera(25.0f);
    Mounted(TankControlType::MODE_OWNER);
    auto* laser = Equipment<Game::TurretLaser>();
    Init(laser, TankControlType::MODE_OWNER);
    // Both turrets turn the same node, so only the gun's tilt and the remembered rotations can
    // differ between them.
    EXPECT_EQ(laser->Turret.get(), yaw);
    player->RunFrames(5);
    EXPECT_NEAR(WorldYaw(yaw), 25.0f, 0.01f);

    // Only the laser's gun is tilted here, so the 6 degrees on the base gun can come from nothing
    // but the copy.
    laser->Gunbase->SetLocalRotation(Quaternion::Euler(6.0f, 0.0f, 0.0f));
    turret->CopyRotationFromAnother(laser);
    EXPECT_NEAR(Tilt(gun->localRotation()), 6.0f, 1e-3f);
    EXPECT_EQ(turret->LastTurretRotation, laser->LastTurretRotation);
}

} // namespace
