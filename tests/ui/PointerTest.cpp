/*
 * Follows single aim pointers from a world point to a place on the screen, and checks when the
 * circle pointer takes its aim colour. Show only stores the unit and the point; the projection
 * through the main camera happens when a frame runs, so the position tests call RunFrame before
 * they look. A point that is off screen parks its pointer, and the next visible one makes it snap
 * instead of glide. The colour tests need no frame, as the circle decides its look inside Show.
 */
#include "PanelBattleFixture.h"

#include "shell/TankStateType.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Game;
using Engine::Vector3;

namespace {

using PointerTest = PanelBattleFixture;

// Frames run at 1/60 s, so a pointer already on screen keeps k = 10/60 of its old position each frame.
TEST_F(PointerTest, APointerReEnteringTheScreenSnapsThenSmooths) {
    GunAimPointer* p = panel->GunAimPointers[0].get();
    Engine::Transform* t = p->transform();
    const Vector3 ahead(0, 0, 10);
    const Vector3 projected = camera->WorldToScreenPoint(ahead);
    ASSERT_NEAR(projected.x, 400.0f, 1e-3f);

    // No vehicle is needed to place a pointer; the point alone decides where it goes.
    p->Show(nullptr, ahead);
    player->RunFrame();
    EXPECT_TRUE(p->InScreen);
    EXPECT_EQ(t->position(), projected) << "first frame on screen: the projection itself, depth included";
    EXPECT_EQ(p->ScreenPosition, projected);

    const Vector3 right(2, 0, 10);
    const Vector3 s = camera->WorldToScreenPoint(right);
    p->Show(nullptr, right);
    player->RunFrame();
    const float k = 10.0f / 60.0f;
    // The remaining distance shrinks to a sixth per frame: a gap of 60 pixels would be 10 after
    // this one.
    EXPECT_NEAR(t->position().x, s.x + (projected.x - s.x) * k, 1e-3f);
    EXPECT_NEAR(t->position().y, s.y + (projected.y - s.y) * k, 1e-3f);
    // Snapping copies the projected depth into z, but smoothing writes 0.
    EXPECT_EQ(t->position().z, 0.0f);

    // Behind the camera: parked out of sight.
    p->Show(nullptr, Vector3(0, 0, -10));
    player->RunFrame();
    EXPECT_FALSE(p->InScreen);
    // Parking goes through the anchored position, so it is relative to the mount and not a
    // projected screen point.
    EXPECT_EQ(p->AnchoredPosition, Engine::Vector2(0, GunAimPointer::PARKED_Y));
    EXPECT_EQ(p->_transform->anchoredPosition(), Engine::Vector2(0, GunAimPointer::PARKED_Y));

    // Back on screen: a snap again, not a glide from the parking place.
    p->Show(nullptr, right);
    player->RunFrame();
    EXPECT_TRUE(p->InScreen);
    // Equal to the projection without tolerance, which a glide from the parked place could not
    // reach in one frame.
    EXPECT_EQ(t->position(), s);
    player->RunFrame();
    EXPECT_NEAR(t->position().x, s.x, 1e-3f) << "at rest it stays on its point";
    EXPECT_EQ(t->position().z, 0.0f);
}

TEST_F(PointerTest, OffScreenMeansOutsideTheScreenOrNotInFront) {
    struct Row {
        const char* name;
        Vector3 point;
        bool inScreen;
    };
    // The last point is the camera's own position. Its depth is 0, and a point needs a depth above
    // 0 to count as in front.
    const std::vector<Row> rows = {
        {"ahead", {0, 0, 10}, true},
        {"behind", {0, 0, -10}, false},
        {"far left", {-100, 0, 10}, false},
        {"far right", {100, 0, 10}, false},
        {"far above", {0, 100, 10}, false},
        {"far below", {0, -100, 10}, false},
        {"on the camera plane", {0, 0, 0}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        GunAimPointer* p = panel->GunAimPointers[0].get();
        p->Show(nullptr, row.point);
        player->RunFrame();
        EXPECT_EQ(p->InScreen, row.inScreen);
    }

    // Without a main camera nothing is projected.
    Fresh();
    GunAimPointer* p = panel->GunAimPointers[0].get();
    // With no camera the frame leaves the fresh pointer's initial values untouched.
    Engine::Object::DestroyImmediate(camera->gameObject());
    p->Show(nullptr, {0, 0, 10});
    player->RunFrame();
    EXPECT_FALSE(p->InScreen);
    EXPECT_EQ(p->ScreenPosition, Vector3::zero);
}

TEST_F(PointerTest, TheCircleShowsTheAimColourOnALivingEnemyOnly) {
    struct Row {
        const char* name;
        bool withUnit;
        std::int32_t group;
        std::int32_t state;
        bool aimed;
    };
    // Fresh sets the player's group to 1, so group 1 is an ally and group 2 an enemy.
    const std::vector<Row> rows = {
        {"living enemy", true, 2, 0, true},
        {"ally", true, 1, 0, false},
        {"destroyed enemy", true, 2, TankStateType::DESTROY, false},
        {"no unit", false, 2, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        auto* circle = static_cast<GunAimPointerCircle*>(panel->DefaultAimPointer.get());
        // Blue is neither the idle nor the aim colour, so any write to the image becomes visible.
        circle->Circle->color = Engine::Color(0, 0, 1, 1); // neither colour yet
        circle->Show(row.withUnit ? Vehicle(5, row.group, row.state) : nullptr, {0, 0, 10});
        EXPECT_EQ(circle->Aimed, row.aimed);
        // The colour changes only with the look: an unchanged look leaves the template's colour.
        const Engine::Color expected = row.aimed ? circle->AimColor : Engine::Color(0, 0, 1, 1);
        EXPECT_EQ(circle->Circle->color, expected);
    }

    // Aimed, then not: the idle colour.
    Fresh();
    auto* circle = static_cast<GunAimPointerCircle*>(panel->DefaultAimPointer.get());
    circle->Show(Vehicle(5), {0, 0, 10});
    // Losing the unit switches the look back, and this change does write the idle colour.
    circle->Show(nullptr, {0, 0, 10});
    EXPECT_FALSE(circle->Aimed);
    EXPECT_EQ(circle->Circle->color, Engine::Color(0, 1, 0, 1));
    circle->Circle = nullptr;
    // The flag was false, so this is a real change of look that reaches the colour step with a
    // null image.
    circle->SetAimed(true); // no image: only the flag
    EXPECT_TRUE(circle->Aimed);
}

} // namespace
