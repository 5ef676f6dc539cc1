/*
 * Feeds keys and mouse movement to two walking components and compares the resulting positions,
 * velocities and angles with values worked out by hand. A frame lasts a fixed quarter second, so a
 * frame count converts directly into time. Input is fed first and takes effect in the frames run
 * after it. Tables that need a clean scene restart the player and reset the input for each row.
 */
#include "input/PlayerMove.h"
#include "engine/input/Input.h"
#include "engine/loop/Time.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "input/PlayerMovement.h"
#include "support/PlayerFixture.h"

#include <cmath>
#include <vector>

using namespace Engine;
using Game::InputForward;
using Game::PlayerMove;
using Game::PlayerMovement;

namespace {

void ExpectNear(const Vector3& expected, const Vector3& actual, float tolerance = 1e-4f) {
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// Quarter-second frames.
class PlayerMoveTest : public PlayerFixture {
protected:
    void SetUp() override {
        // Set before the base SetUp so that the value is already in `options` by then; the tests
        // pass the same options to Restart.
        options.frameDelta = 0.25f;
        PlayerFixture::SetUp();
        Input::Reset();
    }
    void TearDown() override {
        Input::Reset();
        PlayerFixture::TearDown();
    }
    // The keys stay down over the following frames, unlike the single Press used for jumping and
    // for Enter.
    void Hold(std::initializer_list<KeyCode> keys) {
        for (KeyCode key : keys)
            Input::feed().KeyDown(key);
    }
};

TEST_F(PlayerMoveTest, PlayerMovementWalksAlongItsOwnAxes) {
    struct Row {
        const char* name;
        std::vector<KeyCode> keys;
        float yaw;
        Vector3 after; // one second
    };
    // Four frames of 0.25 s at 10 units per second give 10 units. A yaw of 90 degrees turns
    // forward from +Z to +X, so the last row ends at x = 10.
    const Row rows[] = {
        {"W forward", {KeyCode::W}, 0.0f, {0.0f, 0.0f, 10.0f}},
        {"S back", {KeyCode::S}, 0.0f, {0.0f, 0.0f, -10.0f}},
        {"A left", {KeyCode::A}, 0.0f, {-10.0f, 0.0f, 0.0f}},
        {"A and D cancel", {KeyCode::A, KeyCode::D}, 0.0f, {0.0f, 0.0f, 0.0f}},
        {"W turned right", {KeyCode::W}, 90.0f, {10.0f, 0.0f, 0.0f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Restart(options);
        Input::Reset();
        GameObject* go = GameObject::Create("Walker");
        go->transform()->SetEulerAngles(Vector3(0.0f, row.yaw, 0.0f));
        go->AddComponent<PlayerMovement>();
        for (KeyCode key : row.keys)
            Input::feed().KeyDown(key);
        player->RunFrames(4);
        ExpectNear(row.after, go->transform()->position());
    }
}

TEST_F(PlayerMoveTest, PlayerMovementTurnsWithTheMouse) {
    GameObject* go = GameObject::Create("Walker");
    go->AddComponent<PlayerMovement>();
    player->RunFrame();
    // 20 pixels are 2 units of "Mouse X", 10 degrees at lookatspeed 5.
    Input::feed().MoveMouse(Vector2(20.0f, 0.0f));
    player->RunFrame();
    EXPECT_NEAR(10.0f, go->transform()->eulerAngles().y, 1e-3f);
}

TEST_F(PlayerMoveTest, PlayerMoveWalksRelativeToItsBasis) {
    struct Row {
        const char* name;
        InputForward basis;
        float objectYaw, cameraYaw;
        bool camera;
        Vector3 direction;
    };
    // Each row sets the yaws that must not matter to a misleading value. The world row turns both
    // the object and the camera by 90 degrees and still expects +Z, and the last row falls back to
    // the world although the object is turned.
    const Row rows[] = {
        {"world", InputForward::World, 90.0f, 90.0f, true, {0.0f, 0.0f, 1.0f}},
        {"the object", InputForward::Player, 90.0f, 0.0f, false, {1.0f, 0.0f, 0.0f}},
        {"the camera", InputForward::Camera, 0.0f, -90.0f, true, {-1.0f, 0.0f, 0.0f}},
        {"no camera: the world", InputForward::Camera, 90.0f, 0.0f, false, {0.0f, 0.0f, 1.0f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Restart(options);
        Input::Reset();
        if (row.camera) {
            GameObject* eye = GameObject::Create("Main Camera");
            eye->SetTag("MainCamera");
            eye->AddComponent<Camera>();
            // Tilted down: only the horizontal part of its forward counts.
            eye->transform()->SetEulerAngles(Vector3(30.0f, row.cameraYaw, 0.0f));
        }
        GameObject* go = GameObject::Create("Walker");
        go->transform()->SetEulerAngles(Vector3(0.0f, row.objectYaw, 0.0f));
        auto* move = go->AddComponent<PlayerMove>();
        move->inputForward = row.basis;
        // Turning towards the motion would change the object's own forward, and with it the Player
        // basis and the final yaw check.
        move->RotatePlayer = false;
        Hold({KeyCode::W});
        player->RunFrame();
        // A quarter second at a time constant of half a second closes 1 - e^-0.5 of the way.
        const float first = 5.0f * (1.0f - std::exp(-0.5f));
        ExpectNear(row.direction * first, move->velocity());
        ExpectNear(row.direction * (first * 0.25f), go->transform()->position());
        // Forty more frames are 10 seconds, or 20 time constants, after which the gap to full
        // speed is far below the tolerance.
        player->RunFrames(40);
        ExpectNear(row.direction * 5.0f, move->velocity(), 1e-3f);
        EXPECT_NEAR(row.objectYaw, go->transform()->eulerAngles().y, 1e-3f);
    }
}

TEST_F(PlayerMoveTest, PlayerMoveFacesItsMotion) {
    GameObject* go = GameObject::Create("Walker");
    // With the world basis the turn does not feed back into the direction: D keeps meaning +X,
    // which is a yaw of 90 degrees.
    go->AddComponent<PlayerMove>()->inputForward = InputForward::World;
    Hold({KeyCode::D});
    player->RunFrames(2);
    EXPECT_NEAR(90.0f, go->transform()->eulerAngles().y, 1e-3f);
}

TEST_F(PlayerMoveTest, AJumpRisesAndComesBackToTheStartHeight) {
    GameObject* go = GameObject::Create("Walker");
    go->transform()->SetPosition(Vector3(0.0f, 2.0f, 0.0f));
    auto* move = go->AddComponent<PlayerMove>();
    Input::feed().Press(KeyCode::Space);
    // Up at 5 units per second, 10 units per second squared down.
    const float heights[] = {3.25f, 3.875f, 3.875f, 3.25f, 2.0f, 2.0f};
    for (float height : heights) {
        player->RunFrame();
        EXPECT_NEAR(height, go->transform()->position().y, 1e-5f);
    }
    EXPECT_FALSE(move->jumping());
}

TEST_F(PlayerMoveTest, EnterInvokesTheActionOncePerPress) {
    GameObject* go = GameObject::Create("Walker");
    auto* move = go->AddComponent<PlayerMove>();
    int entered = 0;
    move->EnterAction = [&] { ++entered; };
    player->RunFrame();
    Input::feed().Press(KeyCode::Return);
    // The press belongs to the first of these frames; the other two would raise the count if the
    // action repeated.
    player->RunFrames(3);
    EXPECT_EQ(1, entered);
}

} // namespace
