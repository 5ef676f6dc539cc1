// The garage camera's orbit, distance easing, idle self-rotation, pitch clamp and observe mode; the
// battle scene's touch overlay; the mouse orbit. Each row builds a fresh rig.
#include "CameraRig.h"

#include "camera/BattleSceneCamera.h"
#include "camera/CameraOrbit.h"
#include "camera/GarageCamera.h"
#include "engine/core/LogCapture.h"
#include "engine/input/Input.h"
#include "engine/input/InputFeed.h"
#include "engine/loop/Time.h"
#include "input/InputManager.h"
#include "shell/Managers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace CameraTesting;
using Engine::Quaternion;
using Engine::Vector3;

namespace {

// The garage counterpart of Rig, with nothing to follow. Tests call Init, move the stick, run
// frames and compare the pose with the orbit rule. The frame length can be chosen so that one test
// can run frames long enough to overshoot.
struct GarageRig {
    std::unique_ptr<Engine::Player> player;
    Engine::GameObject* object = nullptr;
    Engine::Camera* camera = nullptr;
    Game::GarageCamera* garage = nullptr;
    Engine::Camera* ui = nullptr;

    explicit GarageRig(float frameDelta = FRAME) {
        Engine::PlayerOptions options;
        options.frameDelta = frameDelta;
        player = std::make_unique<Engine::Player>(options);
        Engine::InputDevice::ActiveDevice().Reset();
        Engine::GameObject* uiObject = Engine::GameObject::Create("UICamera");
        uiObject->SetTag("UICamera");
        ui = uiObject->AddComponent<Engine::Camera>();
        object = Engine::GameObject::Create("Main Camera");
        object->SetTag("MainCamera");
        camera = object->AddComponent<Engine::Camera>();
        garage = object->AddComponent<Game::GarageCamera>();
    }
    ~GarageRig() { Engine::InputDevice::ActiveDevice().Reset(); }

    // Distance 17, height 7, FOV 50 around (0, 1, 0), starting at pitch 10, yaw 30.
    void Init() {
        // The last argument is a roll of 5 that the orbit has to drop. ExpectOrbitPose builds its
        // rotation with roll 0, so a roll left on the camera would fail there.
        garage->Init(17.0f, 7.0f, 50.0f, 100.0f, 100.0f, -30.0f, 30.0f, 0.0f, 1.0f, 0.0f, 0.0f, 5.0f, -20.0f,
                     10.0f, 30.0f, 5.0f);
    }
    void Stick(float x, float y) { Engine::InputDevice::ActiveDevice().RightStick().SetValue({x, y}); }
    void Frames(int n) { player->RunFrames(n); }

    // Where the orbit rule puts the camera for the current pitch, yaw and distance.
    void ExpectOrbitPose() {
        // The orbit rule turns the offset (0, height, -distance) by pitch and yaw and adds it to
        // the look point. The height is read from cameraLocalPos and not from TargetOrbitHeight,
        // because the camera does not follow that target.
        const Quaternion r = Quaternion::Euler(garage->XOrbit, garage->YOrbit, 0.0f);
        ExpectSameRotation(object->transform()->localRotation(), r);
        ExpectNear(object->transform()->position(),
                   garage->LookPos + r * Vector3(0.0f, garage->cameraLocalPos.y, -garage->OrbitDistance));
    }
};

TEST(GarageCamera, InitStoresTheOrbitSetsTheLensAndPlacesTheCameraByTheOrbitRule) {
    GarageRig rig;
    rig.Init();
    Game::GarageCamera& g = *rig.garage;
    EXPECT_EQ(g.uiCamera.get(), rig.ui);
    EXPECT_EQ(g.OrbitDistance, 17.0f);
    EXPECT_EQ(g.TargetOrbitDistance, 17.0f);
    EXPECT_EQ(g.TargetOrbitHeight, 7.0f);
    EXPECT_EQ(g.cameraLocalPos.y, 7.0f);
    // The local z is the orbit distance with its sign turned, which puts the camera behind the
    // look point.
    EXPECT_EQ(g.cameraLocalPos.z, -17.0f);
    EXPECT_EQ(g.XSpeed, 100.0f);
    EXPECT_EQ(g.YSpeed, 100.0f);
    ExpectNear(g.LookPos, {0, 1, 0}, 0.0f);
    EXPECT_EQ(g.XOrbit, 10.0f);
    EXPECT_EQ(g.YOrbit, 30.0f);
    EXPECT_EQ(rig.camera->fieldOfView(), 50.0f);
    // The roll of the given rotation is dropped by the orbit update.
    rig.ExpectOrbitPose();
}

TEST(GarageCamera, DistanceEasesAtThreeUnitsASecondAndStopsWithinATenth) {
    struct Row {
        const char* name;
        float target;
        int framesToArrive; // 0: never moves
    };
    // 17 to 10: 6.9 m at 3 m/s = 2.3 s = 115 frames of 0.02 s.
    const Row rows[] = {{"in to 10", 10.0f, 115}, {"out to 24", 24.0f, 115}, {"within a tenth", 17.05f, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GarageRig rig;
        rig.Init();
        rig.garage->slowRotate = false;
        rig.garage->SetLookDH(row.target, 3.0f);
        EXPECT_EQ(rig.garage->TargetOrbitHeight, 3.0f);
        int arrived = 0;
        // A frame covers 3 * 0.02 = 0.06 m, so the 6.9 m take 115 frames. The limit of 200 leaves
        // room for a slow arrival to show as a wrong count instead of a hang.
        for (int frame = 1; frame <= 200 && !arrived; ++frame) {
            rig.Frames(1);
            if (std::fabs(rig.garage->OrbitDistance - row.target) <= 0.1f) arrived = frame;
        }
        // The third row starts 0.05 from its target, so the loop reports an arrival on the first
        // frame although nothing moved. The distance itself is checked instead, and it must still
        // be exactly 17.
        if (row.framesToArrive == 0) {
            EXPECT_EQ(rig.garage->OrbitDistance, 17.0f);
        } else {
            // One frame of leeway covers the rounding that builds up over more than a hundred
            // float steps.
            EXPECT_NEAR(arrived, row.framesToArrive, 1);
            EXPECT_NEAR(arrived * FRAME, 2.3f, 0.021f);
        }
        const float settled = rig.garage->OrbitDistance;
        // Sixty more frames with an exact comparison show that the camera rests where it stopped,
        // up to a tenth short of the target, and does not creep or swing around it.
        rig.Frames(60);
        EXPECT_EQ(rig.garage->OrbitDistance, settled);
        // Only the distance follows its target; the height stays.
        EXPECT_EQ(rig.garage->cameraLocalPos.y, 7.0f);
        rig.ExpectOrbitPose();
    }
}

// At 3 m a second, a frame of 0.25 s would step 0.75 m, but just 0.5 m is left from 17 to 16.5.
// The step has to end on the target, and the later frames must not move off it.
TEST(GarageCamera, ALongFrameDoesNotStepPastTheTarget) {
    GarageRig rig(0.25f);
    rig.Init();
    rig.garage->SetLookDH(16.5f, 7.0f);
    rig.Frames(1);
    // Guards the premise: if the player cut long frames short, the step could be smaller than the
    // gap and the test would show nothing.
    ASSERT_EQ(Engine::Time::deltaTime(), 0.25f);
    EXPECT_EQ(rig.garage->OrbitDistance, 16.5f);
    rig.Frames(3);
    EXPECT_EQ(rig.garage->OrbitDistance, 16.5f);
}

TEST(GarageCamera, AfterFiveSecondsWithoutHorizontalInputItTurnsByItselfUnlessSlowRotateIsOff) {
    struct Row {
        const char* name;
        bool slowRotate;
        float verticalInput;
        float turnAfterSixSeconds;
    };
    // 0.007 of full stick at 100 degrees a second: 0.7 degrees in the sixth second.
    const Row rows[] = {{"idle turns", true, 0.0f, 0.7f},
                        {"vertical input does not count as touching", true, 0.2f, 0.7f},
                        {"slow rotation off stays", false, 0.0f, 0.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GarageRig rig;
        rig.Init();
        rig.garage->XOrbitMin = -90.0f;
        rig.garage->XOrbitMax = 90.0f;
        rig.garage->slowRotate = row.slowRotate;
        rig.Stick(0.0f, row.verticalInput);
        const float yaw = rig.garage->YOrbit;
        // 249 frames are 4.98 s, just short of the five seconds, so the yaw must not have changed
        // at all.
        rig.Frames(249);
        EXPECT_EQ(rig.garage->YOrbit, yaw);
        rig.Frames(51);
        // The 51 further frames bring the total to 6 s, of which about one is spent turning. A
        // frame turns 0.7 * 0.02 = 0.014 degrees, so the tolerance allows the start to fall about
        // two frames off.
        EXPECT_NEAR(rig.garage->YOrbit - yaw, row.turnAfterSixSeconds, 0.03f);
        rig.ExpectOrbitPose();
    }
}

TEST(GarageCamera, HorizontalInputRestartsTheIdleTimer) {
    GarageRig rig;
    rig.Init();
    // Four idle seconds are built up first. Without a restart, the 249 frames below would pass the
    // five-second mark after about 50 and the yaw would change.
    rig.Frames(200);
    rig.Stick(0.5f, 0.0f);
    rig.Frames(1);
    EXPECT_EQ(rig.garage->noTouchTime, 0.0f);
    rig.Stick(0.0f, 0.0f);
    // Read after the frame with the stick held, because that input may turn the camera itself.
    const float yaw = rig.garage->YOrbit;
    rig.Frames(249);
    EXPECT_EQ(rig.garage->YOrbit, yaw);
}

TEST(GarageCamera, PitchInputStopsAtTheLimits) {
    struct Row {
        const char* name;
        float vertical;
        float pitch;
    };
    // Stick up lowers the pitch.
    const Row rows[] = {{"down past the top", -1.0f, 30.0f}, {"up past the bottom", 1.0f, -30.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GarageRig rig;
        rig.Init();
        rig.Stick(0.0f, row.vertical);
        // Fifty frames are one second of full stick. The pitch starts at 10 and has 20 degrees to
        // go one way and 40 the other; the exact comparison then requires it to rest on the limit
        // itself.
        rig.Frames(50);
        EXPECT_EQ(rig.garage->XOrbit, row.pitch);
        rig.ExpectOrbitPose();
    }
}

TEST(GarageCamera, ObservingLeavesTheCameraWhereTheScriptsPutItAndCancellingResumesTheOrbit) {
    GarageRig rig;
    rig.Init();
    rig.garage->Observe(1, 2, 3, 4, 5, 6);
    EXPECT_TRUE(rig.garage->isObserve);
    Engine::Transform* t = rig.object->transform();
    // The pose is set by hand after Observe, far from the orbit, so a single orbit update during
    // the ten frames below would be seen.
    t->SetPosition({40, 2, 40});
    t->SetLocalRotation(Quaternion::Euler(0, 180, 0));
    const float pitch = rig.garage->XOrbit, yaw = rig.garage->YOrbit;
    // Full stick on both axes shows that input is ignored as well: pitch and yaw must not gather a
    // change that would appear once observing ends.
    rig.Stick(1.0f, 1.0f);
    rig.Frames(10);
    // While observing, this call has to leave both the pose and the stored pitch and yaw alone.
    // The test for it below shows the same call moving the camera at once otherwise.
    rig.garage->SetPositionRotation(0, 0, 0, 20, 20, 0);
    ExpectNear(t->position(), {40, 2, 40}, 0.0f);
    ExpectSameRotation(t->localRotation(), Quaternion::Euler(0, 180, 0));
    EXPECT_EQ(rig.garage->XOrbit, pitch);
    EXPECT_EQ(rig.garage->YOrbit, yaw);

    rig.garage->CancelObserve();
    // The stick is released before the next frame, so the orbit resumes with the pitch and yaw it
    // had before observing.
    rig.Stick(0.0f, 0.0f);
    rig.Frames(1);
    EXPECT_EQ(rig.garage->XOrbit, pitch);
    EXPECT_EQ(rig.garage->YOrbit, yaw);
    rig.ExpectOrbitPose();
}

TEST(GarageCamera, SetPositionRotationPutsTheCameraAtTheOrbitDistanceTowardsThePoint) {
    GarageRig rig;
    rig.Init();
    // The point lies 3 m from the look point (0, 1, 0) towards -z and gives just the direction.
    // The camera goes to the orbit distance of 17 along it, which is (0, 1, -17). The rotation is
    // taken from the arguments and does not have to face the look point, and no frame runs here to
    // apply the orbit rule.
    rig.garage->SetPositionRotation(0.0f, 1.0f, -3.0f, 5.0f, 45.0f, 0.0f);
    ExpectNear(rig.object->transform()->position(), {0.0f, 1.0f, -17.0f});
    ExpectSameRotation(rig.object->transform()->localRotation(), Quaternion::Euler(5, 45, 0));
    EXPECT_EQ(rig.garage->XOrbit, 5.0f);
    EXPECT_EQ(rig.garage->YOrbit, 45.0f);
}

// The touch controls' camera joins the main camera's stack for the life of a battle-scene camera, only
// when the input manager, its touch camera and a main camera all exist.
TEST(BattleSceneCamera, StacksTheTouchCameraWhileItLives) {
    struct Row {
        const char* name;
        bool inputManager, touchCamera, mainCamera;
        bool overlay = true;
    };
    const Row rows[] = {{"all present", true, true, true},
                        {"no input manager", false, true, true},
                        {"no touch camera", true, false, true},
                        {"no main camera", true, true, false},
                        {"a base touch camera is refused with a warning", true, true, true, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GarageRig rig;
        // Capturing starts before the scene camera is added, because a warning about the touch
        // camera would come while it joins the stack.
        Engine::LogCapture log;
        // The main camera still exists without its tag but can no longer be found as the main one.
        if (!row.mainCamera) rig.object->SetTag("Untagged");
        Engine::GameObject* touchObject = Engine::GameObject::Create("TouchCamera");
        auto* touch = touchObject->AddComponent<Engine::Camera>();
        if (row.overlay) touch->renderType = Engine::CameraRenderType::Overlay;
        Engine::GameObject* managerObject = Engine::GameObject::Create("InputManager");
        auto* manager = managerObject->AddComponent<Game::InputManager>();
        if (row.touchCamera) manager->TouchCamera = touch;
        // This pointer is static and outlives the row's rig, so it is cleared at the end of the
        // row. Otherwise the next row could start with a manager from a scene that is gone.
        if (row.inputManager) Game::Managers::InputManager = manager;

        Engine::GameObject* scene = Engine::GameObject::Create("BattleScene");
        scene->AddComponent<Game::BattleSceneCamera>();
        const bool stacked = row.inputManager && row.touchCamera && row.mainCamera && row.overlay;
        EXPECT_EQ(rig.camera->cameraStack().size(), stacked ? 1u : 0u);
        // Checked in both directions: the base camera must bring the warning, and a missing
        // manager, touch camera or main camera must be passed over without it.
        EXPECT_EQ(log.Contains("is not an overlay camera", Engine::LogLevel::Warning), !row.overlay);
        Engine::Object::DestroyImmediate(scene);
        EXPECT_TRUE(rig.camera->cameraStack().empty());
        Game::Managers::InputManager = nullptr;
    }
}

TEST(BattleSceneCamera, LeavingTakesTheTouchCameraFromTheCameraItJoined) {
    GarageRig rig;
    auto* touch = Engine::GameObject::Create("TouchCamera")->AddComponent<Engine::Camera>();
    touch->renderType = Engine::CameraRenderType::Overlay;
    auto* manager = Engine::GameObject::Create("InputManager")->AddComponent<Game::InputManager>();
    manager->TouchCamera = touch;
    Game::Managers::InputManager = manager;
    Engine::GameObject* scene = Engine::GameObject::Create("BattleScene");
    scene->AddComponent<Game::BattleSceneCamera>();
    ASSERT_EQ(rig.camera->cameraStack().size(), 1u);
    // With the tag gone, looking up the main camera again on leaving would not find the one that
    // was joined. The scene camera has to remember it to take the touch camera out of its stack.
    rig.object->SetTag("Untagged");
    Engine::Object::DestroyImmediate(scene);
    EXPECT_TRUE(rig.camera->cameraStack().empty());
    Game::Managers::InputManager = nullptr;
}

TEST(CameraOrbit, TurnsAboutTheVerticalOnlyWhileTheMouseButtonIsHeld) {
    GarageRig rig;
    Engine::GameObject* go = Engine::GameObject::Create("Orbit");
    // The rotation is set before the component is added, since the component takes its starting
    // angles from it while being added.
    go->transform()->SetRotation(Quaternion::Euler(20, 40, 0));
    auto* orbit = go->AddComponent<Game::CameraOrbit>();
    EXPECT_NEAR(orbit->defaultAngles.x, 20.0f, 1e-3f);
    EXPECT_NEAR(orbit->yAngle, 40.0f, 1e-3f);

    Engine::InputFeed& feed = Engine::Input::feed();
    feed.MoveMouse({100, 100});
    // This frame settles the pointer at 100, so the next move counts as 10 pixels. They come
    // without the button and must not turn anything.
    rig.Frames(1);
    feed.MoveMouse({110, 100});
    rig.Frames(1);
    EXPECT_NEAR(orbit->yAngle, 40.0f, 1e-3f);

    feed.MouseButton(0, true);
    feed.MoveMouse({115, 100});
    rig.Frames(1);
    // 5 pixels at 0.1 per pixel, times 120.
    EXPECT_NEAR(orbit->yAngle, 100.0f, 1e-3f);
    // The 5 pixels give 5 * 0.1 * 120 = 60 degrees on top of 40. The pitch of 20 from the start is
    // kept.
    ExpectSameRotation(go->transform()->rotation(), Quaternion::Euler(20, 100, 0));
    feed.MouseButton(0, false);
    feed.MoveMouse({150, 100});
    rig.Frames(1);
    EXPECT_NEAR(orbit->yAngle, 100.0f, 1e-3f);
    // The mouse state is static like the stick's, and the rig's destructor resets just the input
    // device, so it is cleared here for the tests that follow.
    Engine::Input::Reset();
}

} // namespace
