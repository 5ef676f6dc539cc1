/*
 * Checks how minimap icons turn world coordinates into map positions, glide there over several
 * frames and, for a vehicle's icon, turn with hull and turret. Each test hangs an icon under a map
 * object and calls Init first, because that sets the scale and the lerp speed. World points then
 * go in through Show or SetWorldPoint. The resulting target can be read from the icon's fields at
 * once, while the transform jumps there on Show and otherwise approaches it frame by frame. The
 * last test makes the same calls from Lua.
 */
#include "battle/vehicle/ChassisBase.h"
#include "battle/vehicle/TankUnit.h"
#include "battle/vehicle/TurretBase.h"
#include "engine/lua/LuaFixture.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Graphic.h"
#include "ui/MinimapItem.h"
#include "ui/MinimapPlayer.h"
#include "util/GameUtil.h"

#include <cmath>

#include <gtest/gtest.h>

using namespace Game;
using Engine::GameObject;
using Engine::Quaternion;
using Engine::Vector2;
using Engine::Vector3;

namespace {

// Empties the movement hooks so that running frames leaves the hull at the rotation the test gave
// it.
class StillChassis : public ChassisBase {
public:
    void Move() override {}
    void MoveNet() override {}
    void AnimateWheel() override {}
    void AnimateWheelNet() override {}
    void AntiFlipOver() override {}
};

// Frames of 1/10 s: with lerpSpeed 5 an icon covers half the way each frame.
class MinimapTest : public LuaFixture {
protected:
    void SetUp() override {
        // Has to come before the base SetUp, so that the player used by tests that never call
        // Restart already runs with this step.
        options.frameDelta = 0.1f;
        LuaFixture::SetUp();
    }
    GameObject* Icon(const char* name = "Icon", bool withImage = true) {
        GameObject* map = GameObject::CreateUI("Map");
        GameObject* go = GameObject::CreateUI(name);
        go->transform()->SetParent(map->transform());
        if (withImage) go->AddComponent<Engine::Image>();
        return go;
    }
    // A vehicle whose hull faces `hullYaw` and whose turret's yaw node faces `turretYaw` in the world.
    TankUnit* Tank(float hullYaw, float turretYaw) {
        GameObject* root = GameObject::Create("Tank");
        auto* tank = root->AddComponent<TankUnit>();
        GameObject* hull = GameObject::Create("hull");
        hull->transform()->SetParent(root->transform(), false);
        hull->transform()->SetRotation(Quaternion::Euler(0, hullYaw, 0));
        GameObject* yaw = GameObject::Create("turret");
        yaw->transform()->SetParent(hull->transform(), false);
        // Sets a world rotation, so the hull's yaw is not added on top: Tank(90, 120) leaves the
        // turret 30 degrees from the hull.
        yaw->transform()->SetRotation(Quaternion::Euler(0, turretYaw, 0));
        auto* chassis = hull->AddComponent<StillChassis>();
        chassis->Hull = hull->transform();
        tank->Chassis = chassis;
        auto* turret = yaw->AddComponent<TurretBase>();
        turret->Turret = yaw->transform();
        tank->Turret = turret;
        return tank;
    }
};

void ExpectLocal(const Vector2& expected, const Engine::Transform* t) {
    EXPECT_NEAR(expected.x, t->localPosition().x, 1e-3f);
    EXPECT_NEAR(expected.y, t->localPosition().y, 1e-3f);
    EXPECT_EQ(0.0f, t->localPosition().z);
}

// The scale is 130 / (2 * 200) = 0.325, so world (200, -100) becomes (65, -32.5), with world z
// turned into map y. The last row lies beyond 200 and is not clamped: 400 gives 130.
TEST_F(MinimapTest, WorldPointsMapOntoTheMapCentredOnTheOrigin) {
    const struct {
        float x, z;
        Vector2 icon;
    } rows[] = {
        {200, -100, {65, -32.5f}},
        {0, 0, {0, 0}},
        {-200, 200, {-65, 65}},
        {400, 50, {130, 16.25f}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "(" << row.x << ", " << row.z << ")");
        Restart(options);
        auto* item = Icon()->AddComponent<MinimapItem>();
        item->Init(200, 130, 5);
        item->SetWorldPoint(row.x, row.z);
        // Reads the target field, not the transform, so no frame has to run first.
        EXPECT_NEAR(row.icon.x, item->localPosition.x, 1e-4f);
        EXPECT_NEAR(row.icon.y, item->localPosition.y, 1e-4f);
    }
}

TEST_F(MinimapTest, ShowSnapsThenTheIconGlides) {
    GameObject* go = Icon();
    auto* item = go->AddComponent<MinimapItem>();
    item->Init(200, 130, 5);
    EXPECT_EQ(item->MiniHull.get(), go->GetComponent<Engine::RectTransform>());
    EXPECT_EQ(item->image.get(), go->GetComponent<Engine::Image>());
    item->Hiden();
    EXPECT_FALSE(go->activeSelf());
    item->Show(200, -100);
    EXPECT_TRUE(go->activeSelf());
    ExpectLocal({65, -32.5f}, go->transform());
    // Target and position already agree after the snap, so this frame must not move the icon.
    player->RunFrame();
    ExpectLocal({65, -32.5f}, go->transform());

    // Moves only the target. The transform then halves its distance per frame: x goes 65, 32.5,
    // 16.25.
    item->SetWorldPoint(0, 0);
    player->RunFrame();
    ExpectLocal({32.5f, -16.25f}, go->transform());
    player->RunFrame();
    ExpectLocal({16.25f, -8.125f}, go->transform());
}

TEST_F(MinimapTest, LookSettersNeedAnImage) {
    GameObject* go = Icon();
    auto* item = go->AddComponent<MinimapItem>();
    item->Init(200, 130, 5);
    item->SetColor(1, 0, 0, 0.5f);
    EXPECT_EQ(go->GetComponent<Engine::Image>()->color.a, 0.5f);
    item->SetColor(Engine::Color(0, 0, 1, 1));
    EXPECT_EQ(go->GetComponent<Engine::Image>()->color.b, 1.0f);
    item->SetSize(12, 8);
    EXPECT_EQ(go->GetComponent<Engine::RectTransform>()->sizeDelta().x, 12.0f);

    GameObject* bare = Icon("Bare", false);
    auto* plain = bare->AddComponent<MinimapItem>();
    plain->Init(200, 130, 5);
    // An icon without an image is allowed. The two setters below have no result to check; the test
    // passes if they return without touching the null image.
    EXPECT_EQ(plain->image, nullptr);
    plain->SetColor(1, 0, 0, 1);
    plain->SetSprite(nullptr);
}

TEST_F(MinimapTest, AVehicleIconTurnsWithTheHullAndTheTurretRelativeToIt) {
    GameObject* go = Icon("Player");
    GameObject* mini = GameObject::CreateUI("MiniTurret");
    mini->transform()->SetParent(go->transform());
    auto* icon = go->AddComponent<MinimapPlayer>();
    TankUnit* tank = Tank(90, 120);
    icon->Init(200, 130, 5, nullptr);
    EXPECT_EQ(icon->MiniTurret.get(), mini->GetComponent<Engine::RectTransform>());
    icon->Show(100, 100);
    // Without a vehicle, Show ignores the coordinates and the target stays at zero.
    EXPECT_EQ(icon->localPosition, Vector2()) << "no vehicle, no point";

    icon->SetTurret(tank);
    icon->Show(200, -100);
    ExpectLocal({65, -32.5f}, go->transform());
    // Show snaps the position but the rotations are smoothed, so they need many frames before they
    // can be compared with their targets.
    player->RunFrames(40);
    // Hull at 90 degrees from world forward, turret 30 degrees beyond the hull.
    const float a = GameUtil::AngleSigned({1, 0, 0}, Vector3::forward, Vector3::up);
    // A yaw of 120 degrees gives the forward vector (sin 120, 0, cos 120) = (0.866, 0, -0.5),
    // measured here against the hull's forward (1, 0, 0).
    const float b = GameUtil::AngleSigned({0.8660254f, 0, -0.5f}, {1, 0, 0}, Vector3::up);
    EXPECT_NEAR(Quaternion::Angle(icon->MiniHullLocalRotation, Quaternion::Euler(0, 0, a)), 0.0f, 0.01f);
    EXPECT_NEAR(Quaternion::Angle(icon->MiniTurretLocalRotation, Quaternion::Euler(0, 0, b)), 0.0f, 0.01f);
    // The expected angles come from the same helper, which settles the sign; these two lines pin
    // the size independently.
    EXPECT_NEAR(std::abs(a), 90.0f, 0.01f);
    EXPECT_NEAR(std::abs(b), 30.0f, 0.01f);
    EXPECT_LT(Quaternion::Angle(go->transform()->localRotation(), icon->MiniHullLocalRotation), 0.1f);
    EXPECT_LT(Quaternion::Angle(mini->transform()->localRotation(), icon->MiniTurretLocalRotation), 0.1f);

    Engine::Object::DestroyImmediate(tank->gameObject());
    player->RunFrames(2);
    EXPECT_EQ(icon->Tank, nullptr) << "a destroyed vehicle leaves the icon as it was";
}

TEST_F(MinimapTest, ScriptsPlaceIconsWithEitherColourForm) {
    Icon();
    // Calls both SetColor overloads in turn. The alpha of 0.25 read back below can only come from
    // the second, which takes a Color.
    Run("item = GameObject.Find('Icon'):AddComponent(MinimapItem) "
        "item:Init(200, 130, 5) item:Show(200, -100) "
        "item:SetColor(0, 1, 0, 1) item:SetColor(Color(0.5, 0.5, 0.5, 0.25))");
    EXPECT_NEAR(Number("return item.localPosition.x"), 65, 1e-4);
    EXPECT_NEAR(Number("return item.localPosition.y"), -32.5, 1e-4);
    EXPECT_NEAR(Number("return item.image.color.a"), 0.25, 1e-6);
}

} // namespace
