// The battle camera on a small scene: set-up, following, the three modes' placements and layer hiding,
// field-of-view easing, the wall probes and the aim report. Each row builds a fresh rig.
#include "CameraRig.h"

#include "battle/vehicle/HeapCount.h"
#include "engine/math/Mathf.h"
#include "shell/BattleCameraMode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace CameraTesting;
using Engine::Quaternion;
using Engine::Vector3;
using Game::BattleCameraMode;

namespace {

// The resolution is changed back straight after Init, so the centre checked below must have been
// worked out and stored during Init. Reading the screen at the time of the check would give 640
// and 360.
TEST(BattleCameraSetup, InitStoresTheTuningFindsTheInterfaceCameraAndHalvesItsPixelsAsIntegers) {
    Rig rig;
    // Both sizes are odd on purpose. Integer halving gives 500 and 300, float halving would give
    // 500.5 and 300.5, and the zero tolerance below tells the two apart.
    Engine::Screen::SetResolution(1001, 601);
    rig.Init();
    Engine::Screen::SetResolution(1280, 720);
    Game::BattleCamera& c = *rig.battle;
    EXPECT_EQ(c.uiCamera.get(), rig.ui);
    ExpectNear(c.screenCenter, {500.0f, 300.0f, 0.0f}, 0.0f);
    EXPECT_EQ(c.EnemyVehicleLayer, Engine::LayerMask::NameToLayer("EnemyVehicle"));
    EXPECT_EQ(c.BattleCameraColliderLayerMask, 1 << rig.wallLayer);
    EXPECT_EQ(c.OrbitFOV, 55.0f);
    EXPECT_EQ(c.OrbitAngleX, 10.0f);
    EXPECT_EQ(c.SnipeFOV, 30.0f);
    EXPECT_EQ(c.YSnipeSpeed, 40.0f);
    EXPECT_EQ(c.WatchAngleY, 225.0f);
    EXPECT_EQ(c.GunRayLen, 300.0f);
    EXPECT_EQ(c.Callback, rig.aims);
    // Left for SetFollow.
    EXPECT_EQ(c.OrbitDistance, 0.0f);
    EXPECT_EQ(c.OrbitHeight, 0.0f);
    EXPECT_EQ(static_cast<int>(c.CameraHitInfos.size()), Game::BattleCamera::HIT_BUFFER_SIZE);
}

TEST(BattleCameraSetup, InitWithoutAnInterfaceCameraLeavesTheCentreAlone) {
    Rig rig;
    // The interface camera still exists and only loses its tag, which shows that Init looks it up
    // by tag and accepts finding nothing.
    rig.ui->gameObject()->SetTag("Untagged");
    rig.Init();
    EXPECT_EQ(rig.battle->uiCamera, nullptr);
    ExpectNear(rig.battle->screenCenter, {0, 0, 0}, 0.0f);
}

// SetFollow has to reject a null point before it stores anything. Name, distance, height and mode
// all differ here from those in force, so a single argument taken too early would show up in one
// of the checks.
TEST(BattleCameraFollow, NoPointChangesNothingNotEvenTheMode) {
    Rig rig;
    rig.Init();
    // Watch is entered first so that the rejected call has a real state to damage: a followed
    // transform, a name, and a lens already at 40.
    rig.Follow(BattleCameraMode::WATCH);
    const Vector3 position = rig.cameraObject->transform()->position();
    const Quaternion rotation = rig.cameraObject->transform()->rotation();
    rig.battle->SetFollow(nullptr, "other", 1.0f, 1.0f, BattleCameraMode::ORBIT);
    EXPECT_EQ(rig.battle->mode, BattleCameraMode::WATCH);
    EXPECT_EQ(rig.battle->follow.get(), rig.vehicle->transform());
    EXPECT_EQ(rig.battle->followName, "1234");
    EXPECT_EQ(rig.battle->OrbitDistance, 12.0f);
    EXPECT_EQ(rig.battle->OrbitHeight, 3.0f);
    EXPECT_EQ(rig.battle->targetFOV, 40.0f);
    EXPECT_EQ(rig.camera->fieldOfView(), 40.0f);
    ExpectNear(rig.cameraObject->transform()->position(), position, 0.0f);
    ExpectSameRotation(rig.cameraObject->transform()->rotation(), rotation);
}

TEST(BattleCameraFollow, WithoutAPointTheFrameOnlyReadsTheStick) {
    Rig rig;
    rig.Init();
    const Vector3 start = rig.cameraObject->transform()->position();
    Engine::InputDevice::ActiveDevice().RightStick().SetValue({0.5f, 0.0f});
    rig.Frames(3);
    EXPECT_TRUE(rig.battle->RightStickIsPressed);
    // A distance of 0 means no probe has stored a result. With a followed vehicle and a clear
    // view, one orbit frame would have left -12 here.
    EXPECT_EQ(rig.battle->CameraDistance, 0.0f);
    EXPECT_EQ(rig.camera->fieldOfView(), 60.0f);
    ExpectNear(rig.cameraObject->transform()->position(), start, 0.0f);
}

TEST(BattleCameraFollow, AModeSetBeforeFollowingTakesItsLensButLeavesTheCameraAlone) {
    struct Row {
        const char* name;
        std::int32_t mode;
        float fov;
    };
    const Row rows[] = {{"orbit", BattleCameraMode::ORBIT, 55.0f},
                        {"snipe", BattleCameraMode::SNIPE, 30.0f},
                        {"watch", BattleCameraMode::WATCH, 40.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.Init();
        // The camera is moved off the origin, so a placement relative to a missing follow point
        // could not pass unnoticed.
        rig.cameraObject->transform()->SetPosition({1, 2, 3});
        rig.battle->SetMode(row.mode);
        rig.Frames(2);
        EXPECT_EQ(rig.battle->mode, row.mode);
        EXPECT_EQ(rig.battle->targetFOV, row.fov);
        ExpectNear(rig.cameraObject->transform()->position(), {1, 2, 3}, 0.0f);
        // The lens eases only once something is followed.
        EXPECT_EQ(rig.camera->fieldOfView(), 60.0f);
    }
}

TEST(BattleCameraFollow, SetFollowSnapsTheFieldOfViewToTheModes) {
    struct Row {
        const char* name;
        std::int32_t mode;
        float fov;
    };
    const Row rows[] = {{"orbit", BattleCameraMode::ORBIT, 55.0f},
                        {"snipe", BattleCameraMode::SNIPE, 30.0f},
                        {"watch", BattleCameraMode::WATCH, 40.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.Init();
        // No frame runs between this call and the checks, so finding the mode's exact value on the
        // lens means it was set at once and not eased.
        rig.Follow(row.mode);
        EXPECT_EQ(rig.battle->mode, row.mode);
        EXPECT_EQ(rig.battle->targetFOV, row.fov);
        EXPECT_EQ(rig.camera->fieldOfView(), row.fov);
    }
}

TEST(BattleCameraFollow, TheFieldOfViewEasesOnlyWhileMoreThanAThousandthAway) {
    struct Row {
        const char* name;
        float start;
        float after;
    };
    // Orbit's target is 55; a frame eases by Lerp(fov, 55, 0.02 * 5).
    const Row rows[] = {{"within 0.001 stays", 55.0005f, 55.0005f},
                        {"just outside eases", 55.002f, Engine::Mathf::Lerp(55.002f, 55.0f, 0.1f)},
                        {"wide eases", 60.0f, 59.5f},
                        {"from below", 50.0f, 50.5f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.Init();
        rig.Follow(BattleCameraMode::ORBIT);
        // This must come after Follow, which has just snapped the lens to 55 and would overwrite a
        // start value set earlier.
        rig.camera->SetFieldOfView(row.start);
        rig.Frames(1);
        // The float comparison allows about 0.000015 near 55. Easing the first row by mistake
        // would move it by 0.1 * 0.0005 = 0.00005, which is still enough to fail.
        EXPECT_FLOAT_EQ(rig.camera->fieldOfView(), row.after);
    }
}

TEST(BattleCameraModes, SnipeHidesTheOwnVehicleOrbitAndWatchShowItOtherModesLeaveAll) {
    struct Row {
        const char* name;
        std::int32_t mode;
        bool shownBefore;
        bool shownAfter;
    };
    const Row rows[] = {{"snipe hides", BattleCameraMode::SNIPE, true, false},
                        {"orbit shows", BattleCameraMode::ORBIT, false, true},
                        {"watch shows", BattleCameraMode::WATCH, false, true},
                        {"unknown keeps hidden", 7, false, false},
                        {"unknown keeps shown", 0, true, true}};
    const int bit = LayerBit("MyVehicle");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.Init();
        rig.Follow(BattleCameraMode::ORBIT);
        // A mask of -1 has all layer bits on, and ~bit has all but the vehicle's. It is set after
        // Follow because entering orbit turns the vehicle's layer on itself and would spoil the
        // rows that start hidden.
        rig.camera->cullingMask = row.shownBefore ? -1 : ~bit;
        const Vector3 position = rig.cameraObject->transform()->position();
        // The rig is already in orbit, so the orbit row also shows that setting the current mode
        // again still does its work and brings the hidden layer back.
        rig.battle->SetMode(row.mode);
        EXPECT_EQ(rig.battle->mode, row.mode);
        EXPECT_EQ((rig.camera->cullingMask & bit) != 0, row.shownAfter);
        // Only the vehicle's layer changes.
        EXPECT_EQ(rig.camera->cullingMask | bit, -1);
        // The three known modes may place the camera as they are entered. An unknown number is
        // stored as the mode but must leave the pose exactly as it was.
        if (row.mode != BattleCameraMode::ORBIT && row.mode != BattleCameraMode::SNIPE &&
            row.mode != BattleCameraMode::WATCH)
            ExpectNear(rig.cameraObject->transform()->position(), position, 0.0f);
    }
}

TEST(BattleCameraModes, EnteringOrbitPlacesTheCameraBehindTheVehiclesHeading) {
    Rig rig;
    rig.Init();
    // Set before Follow because entering orbit places the camera from the stored distance. No
    // frame runs in this test, so no probe replaces the -8.
    rig.battle->CameraDistance = -8.0f;
    rig.Follow(BattleCameraMode::ORBIT);
    // Pitch 10 comes from the tuning and yaw 90 from the vehicle's heading. The vehicle faces +x,
    // so an offset with negative z puts the camera on its -x side.
    const Quaternion r = Quaternion::Euler(10.0f, 90.0f, 0.0f);
    ExpectSameRotation(rig.cameraObject->transform()->localRotation(), r);
    ExpectNear(rig.cameraObject->transform()->position(), Vector3(10, 0, 5) + r * Vector3(0, 3, -8));
    ExpectNear(rig.battle->CameraLocalPos, {0, 3, -8});
}

// The two halves check the same step with and without easing. Half stick is worth 50 degrees a
// step: the first call goes from yaw 90 straight to 140, and the second aims for 190 but covers a
// tenth of the way.
TEST(BattleCameraModes, OrbitTurnsByTheStickOncePerStepAndEasesWithTheSensitivity) {
    Rig rig;
    rig.Init();
    rig.battle->CameraDistance = -8.0f;
    rig.Follow(BattleCameraMode::ORBIT);
    // No frame runs before the direct OrbitUpdate call, so that call has to pick up the stick's
    // value by itself.
    Engine::InputDevice::ActiveDevice().RightStick().SetValue({0.5f, 0.0f});

    // Without easing the full stick term applies at once, not scaled by time.
    rig.battle->OrbitUpdate(false);
    ExpectSameRotation(rig.cameraObject->transform()->localRotation(),
                       Quaternion::Euler(10.0f, 140.0f, 0.0f));
    ExpectNear(rig.battle->CameraLocalPos, {0, 3, -8});

    // With easing: the frame's fixed step probes first (no walls: the full 12 m), then the step eases.
    const Quaternion before = rig.cameraObject->transform()->localRotation();
    rig.Frames(1);
    const Quaternion expected =
        Quaternion::Slerp(before, Quaternion::Euler(10.0f, 190.0f, 0.0f), 5.0f * FRAME);
    ExpectSameRotation(rig.cameraObject->transform()->localRotation(), expected);
    EXPECT_EQ(rig.battle->CameraDistance, -12.0f);
    // The local offset closes 10 * 0.02 = 0.2 of the gap in a frame: from -8 towards -12 it
    // reaches -8.8. CameraDistance itself jumps to -12 at once, so it is the target and
    // CameraLocalPos is the eased value.
    EXPECT_NEAR(rig.battle->CameraLocalPos.z, -8.0f + (-12.0f + 8.0f) * 10.0f * FRAME, 1e-4f);
    // The position is built from the eased rotation and the eased offset together. Using either
    // target instead would put the camera off the arc it is travelling.
    ExpectNear(rig.cameraObject->transform()->position(),
               Vector3(10, 0, 5) + expected * rig.battle->CameraLocalPos);
}

TEST(BattleCameraModes, SnipeSitsAtThePointLoweredByAFifthOfItsLocalHeightAndTurnsByTheStick) {
    Rig rig;
    rig.Init();
    Engine::GameObject* point = Engine::GameObject::Create("Gun");
    point->transform()->SetParent(rig.vehicle->transform(), false);
    // The local height of 2 is lowered by a fifth, 0.4, which gives the 1.6 expected below. The
    // vehicle stands at height 0, so local and world height agree here.
    point->transform()->SetLocalPosition({0, 2, 0});
    rig.battle->SetFollow(point->transform(), "1234", 12.0f, 3.0f, BattleCameraMode::SNIPE);
    ExpectNear(rig.cameraObject->transform()->position(), {10.0f, 1.6f, 5.0f});
    // Snipe starts at the tuned pitch of 2 with yaw 0, although the vehicle carrying the point is
    // turned to 90.
    ExpectSameRotation(rig.cameraObject->transform()->localRotation(), Quaternion::Euler(2.0f, 0.0f, 0.0f));

    Engine::InputDevice::ActiveDevice().RightStick().SetValue({1.0f, 0.0f});
    rig.Frames(1);
    // Full stick gives the whole 40 of the snipe speed in one frame. Scaled by the frame time it
    // would be 0.8 degrees, so this pins down that snipe turning is neither timed nor eased.
    ExpectSameRotation(rig.cameraObject->transform()->localRotation(), Quaternion::Euler(2.0f, 40.0f, 0.0f));
    ExpectNear(rig.cameraObject->transform()->position(), {10.0f, 1.6f, 5.0f});
}

TEST(BattleCameraModes, WatchLooksFromAFixedBearingAndEasesOutToTheWatchDistance) {
    Rig rig;
    rig.Init();
    rig.Follow(BattleCameraMode::WATCH);
    // The watch distance is in place on entry, before a frame or a probe has run. The local offset
    // starts elsewhere and eases towards it.
    EXPECT_EQ(rig.battle->CameraDistance, -17.0f);
    const Quaternion r = Quaternion::Euler(0.0f, 225.0f, 0.0f);
    for (int frame = 0; frame < 3; ++frame) {
        // Read anew for each frame because the step is a fifth of the gap that is left, not a
        // fixed length. From 0, for example, the offset would go to -3.4 and then to -6.12.
        const float z = rig.battle->CameraLocalPos.z;
        rig.Frames(1);
        EXPECT_NEAR(rig.battle->CameraLocalPos.z, z + (-17.0f - z) * 10.0f * FRAME, 1e-4f);
        EXPECT_EQ(rig.battle->CameraLocalPos.y, 7.0f);
        // The vehicle faces +x; the view does not care.
        ExpectSameRotation(rig.cameraObject->transform()->localRotation(), r);
        ExpectNear(rig.cameraObject->transform()->position(),
                   Vector3(10, 0, 5) + r * rig.battle->CameraLocalPos);
    }
}

// One obstacle for the probe tests, turned into a box collider by BuildWalls. A row that starts
// the sweep inside a wall must list that wall first, since the tests recognise such a row by
// walls[0].along being 0.
struct WallSpec {
    const char* name;
    float along; // metres from the look point along the probe
    // The trigger stays on the probe's own layer, so nothing but its trigger flag can make the
    // sweep pass through it.
    bool trigger = false;
    bool otherLayer = false;
};

// Walls 0.2 m thick across the probe; a sphere of radius 1 meets one `along` metres out after
// `along` - 1.1 m. A wall at 0 is a 4 m block around the look point, so the sweep starts inside it; its
// centre lies half a metre along the probe, where the physics reliably reports such a start at 0.
void BuildWalls(Rig& rig, const std::vector<WallSpec>& walls, Vector3 origin, Vector3 back) {
    for (const WallSpec& w : walls) {
        // Centred 0.5 m along the probe, the 4 m block reaches from 1.5 m behind the look point to
        // 2.5 m ahead. The sphere of radius 1 therefore starts wholly inside it.
        const bool around = w.along == 0.0f;
        // The thin side lies along the world's x axis and the box is never turned. The distances
        // of `along` - 1.1 m therefore hold for probes running along x.
        const Vector3 size = around ? Vector3(4, 4, 4) : Vector3(0.2f, 10, 10);
        Engine::GameObject* go = rig.Wall(w.name, origin + back * (around ? 0.5f : w.along), size, w.trigger);
        // This has to follow the call to Wall, which puts the new object on the probe's layer.
        if (w.otherLayer) go->SetLayer(Engine::LayerMask::NameToLayer("Tree"));
    }
}

TEST(BattleCameraProbe, OrbitStopsAtTheNearestHitOrUsesTheFullDistance) {
    struct Row {
        const char* name;
        std::vector<WallSpec> walls;
        float distance;
    };
    // With the wall and sphere sizes above, 5 m out means a hit at 3.9, 8 m at 6.9, and 14 m at
    // 12.9, past the 12 m sweep. The farther wall is built first, so the nearest hit has to be
    // found by comparing distances. A hit at 0 counts as the nearest here, unlike in watch.
    const Row rows[] = {
        {"nothing in the way", {}, 12.0f},
        {"two walls, the second nearer", {{"Far", 8.0f}, {"Near", 5.0f}}, 3.9f},
        {"a trigger is no wall", {{"Zone", 5.0f, true}, {"Far", 8.0f}}, 6.9f},
        {"a layer outside the mask is no wall", {{"Tree", 5.0f, false, true}}, 12.0f},
        {"beyond the orbit distance", {{"Distant", 14.0f}}, 12.0f},
        {"the sweep starting inside a wall keeps 0", {{"Bush", 0.0f}, {"Far", 8.0f}}, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.Init();
        // A level probe meets the walls squarely. At the rig's pitch of 10 the 3.9 m hit would
        // come at about 3.96 m, outside the 0.02 tolerance.
        rig.battle->OrbitAngleX = 0.0f;
        rig.Follow(BattleCameraMode::ORBIT);
        // Facing +x, the probe runs towards -x from 3 m above the vehicle.
        BuildWalls(rig, row.walls, {10, 3, 5}, {-1, 0, 0});
        rig.Frames(1);
        if (!row.walls.empty() && row.walls[0].along == 0.0f) {
            ASSERT_EQ(rig.battle->CameraHitInfos[0].distance(), 0.0f);
        }
        ExpectNear(rig.battle->CameraLookPos, {10, 3, 5});
        // The distance is stored negative because it serves as the camera's local z, behind the
        // look point.
        EXPECT_NEAR(rig.battle->CameraDistance, -row.distance, 0.02f);
    }
}

TEST(BattleCameraProbe, WatchIgnoresTheFollowedNameAndLetsAnyLaterHitReplaceAZeroDistance) {
    struct Row {
        const char* name;
        std::vector<WallSpec> walls;
        float distance;
    };
    // Watch treats 0 as nothing found. With Bush at 0 and Rock at 6.9, Rock's distance replaces
    // the 0; with Bush alone the 0 remains and the full 17 is used. The body named 1234 would be
    // hit at 3.9 but is passed over because its name equals the followed one.
    const Row rows[] = {
        {"nothing in the way: the watch distance", {}, 17.0f},
        {"the followed vehicle's own body", {{"1234", 5.0f}}, 17.0f},
        {"past the followed body", {{"1234", 5.0f}, {"Rock", 8.0f}}, 6.9f},
        {"the nearer of two", {{"Rock", 8.0f}, {"Wall", 5.0f}}, 3.9f},
        {"a zero distance gives way to a later hit", {{"Bush", 0.0f}, {"Rock", 8.0f}}, 6.9f},
        {"a zero distance alone counts as nothing", {{"Bush", 0.0f}}, 17.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.Init();
        // Turned from the rig's bearing of 225 so that the probe runs straight along x, the axis
        // the walls are thin on. At 225 it would meet them at a slant and the hits would come
        // later.
        rig.battle->WatchAngleY = 270.0f;
        rig.Follow(BattleCameraMode::WATCH);
        // The view faces -x, so the probe runs towards +x.
        BuildWalls(rig, row.walls, {10, 3, 5}, {1, 0, 0});
        rig.Frames(1);
        if (!row.walls.empty() && row.walls[0].along == 0.0f) {
            // The case is only meaningful when the sweep did report the overlap first, at 0.
            ASSERT_EQ(rig.battle->CameraHitInfos[0].distance(), 0.0f);
            // An empty slot of the buffer also reads distance 0, so the name is needed to tell a
            // real overlap from no hit.
            ASSERT_EQ(rig.battle->CameraHitInfos[0].transform()->name(), "Bush");
        }
        EXPECT_NEAR(rig.battle->CameraDistance, -row.distance, 0.02f);
    }
}

TEST(BattleCameraAim, TheAimedObjectsNameIsReadAsADecimal64BitId) {
    struct Row {
        const char* name;
        std::int64_t guid;
    };
    // The whole name has to be a decimal number that fits in 64 bits; a sign is accepted, while a
    // leading space, a fraction or trailing letters give 0. The largest value, ending in 807, is
    // read as it is, and one more overflows and gives 0 instead of wrapping or stopping at the
    // limit.
    const Row rows[] = {{"42", 42},
                        {"-7", -7},
                        {"+15", 15},
                        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
                        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
                        {"9223372036854775808", 0},
                        {"Tank", 0},
                        {"12abc", 0},
                        {" 12", 0},
                        {"1.5", 0},
                        {"", 0},
                        {"-", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.Init();
        Engine::GameObject* aim = Engine::GameObject::Create(row.name);
        rig.battle->SetAim(aim->transform(), {1, 2, 3});
        // The whole list is compared, so a second report for one SetAim would fail as well as a
        // wrong id.
        EXPECT_EQ(rig.aims->heard, std::vector<std::int64_t>{row.guid});
    }
}

TEST(BattleCameraAim, ClearAimReportsZeroAndNoListenerHearsNothing) {
    Rig rig;
    rig.Init();
    // The rig's vehicle is named 1234, so its own name supplies the first id. ClearAim and a null
    // aim then both report 0.
    rig.battle->SetAim(rig.vehicle->transform(), {});
    rig.battle->ClearAim();
    rig.battle->SetAim(nullptr, {});
    EXPECT_EQ(rig.aims->heard, (std::vector<std::int64_t>{1234, 0, 0}));

    // The rig keeps its own reference to the recorder, so the list can still be read after the
    // camera lets go. Its size staying at 3 shows that neither call below reached it.
    rig.battle->Callback = nullptr;
    rig.battle->SetAim(rig.vehicle->transform(), {});
    rig.battle->ClearAim();
    EXPECT_EQ(rig.aims->heard.size(), 3u);
}

TEST(BattleCameraAim, ADestroyedAimReportsZero) {
    Rig rig;
    rig.Init();
    Engine::GameObject* aim = Engine::GameObject::Create("77");
    // The reference is taken while the object is alive and used after it is destroyed. The report
    // must then be 0 and not the 77 of the former name.
    Engine::Ref<Engine::Transform> held = aim->transform();
    Engine::Object::DestroyImmediate(aim);
    rig.battle->SetAim(held.get(), {});
    EXPECT_EQ(rig.aims->heard, std::vector<std::int64_t>{0});
}

// Walls stand in the way of the probes so that the hit handling is measured too, not just an empty
// sweep. The held stick keeps the turning code busy in the same frames.
TEST(BattleCameraAllocation, WarmFramesInEveryModeAllocateNothing) {
    const std::int32_t modes[] = {BattleCameraMode::ORBIT, BattleCameraMode::SNIPE, BattleCameraMode::WATCH};
    for (std::int32_t mode : modes) {
        SCOPED_TRACE(mode);
        Rig rig;
        rig.Init();
        rig.Follow(mode);
        BuildWalls(rig, {{"Near", 5.0f}, {"Far", 8.0f}, {"1234", 6.0f}}, {10, 3, 5}, {-1, 0, 0});
        // At bearing 225 the watch camera backs off towards +x and +z equally, which is the
        // direction (0.707, 0, 0.707). The walls on the -x side would miss that probe.
        BuildWalls(rig, {{"Rock", 5.0f}}, {10, 3, 5}, {0.707f, 0, 0.707f});
        Engine::InputDevice::ActiveDevice().RightStick().SetValue({0.3f, 0.0f});
        // Five frames go by before counting starts, so memory taken on first use is not charged to
        // the 30 frames measured.
        rig.Frames(5);
        const long long before = HeapAllocations();
        rig.Frames(30);
        EXPECT_EQ(HeapAllocations() - before, 0);
    }
}

} // namespace
