#include "shell/BattleCameraMode.h"
#include "shell/BulletType.h"
#include "shell/GameConst.h"
#include "shell/TankControlType.h"
#include "shell/TankStateType.h"
#include "shell/TurretAimType.h"
#include "shell/VersionInfo.h"

#include <gtest/gtest.h>

#include <set>

// The scripts compare against these values, so a changed number breaks saved state and messages.
TEST(Constants, IntegerValuesAreTheSharedOnes) {
    using namespace Game;
    const struct {
        const char* name;
        int value, expected;
    } cases[] = {
        {"MODE_OWNER", TankControlType::MODE_OWNER, 1},
        {"MODE_AI", TankControlType::MODE_AI, 2},
        {"MODE_NET", TankControlType::MODE_NET, 3},
        {"MODE_MODE_GARAGE", TankControlType::MODE_MODE_GARAGE, 4},
        {"DESTROY", TankStateType::DESTROY, 1},
        {"PROTECT", TankStateType::PROTECT, 2},
        {"ALIVE", TankStateType::ALIVE, 3},
        {"COMMON", BulletType::COMMON, 0},
        {"IB", BulletType::IB, 1},
        {"AP", BulletType::AP, 2},
        {"HE", BulletType::HE, 3},
        {"LASER", BulletType::LASER, 6},
        {"MISSILE", BulletType::MISSILE, 7},
        {"GATLING", BulletType::GATLING, 8},
        {"NUKE", BulletType::NUKE, 9},
        {"ROCKET", BulletType::ROCKET, 10},
        {"ORBIT", BattleCameraMode::ORBIT, 1},
        {"SNIPE", BattleCameraMode::SNIPE, 2},
        {"WATCH", BattleCameraMode::WATCH, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value, c.expected) << c.name;

    EXPECT_EQ(TurretAimType::LOS, "LOS");
    EXPECT_EQ(TurretAimType::NLOS, "NLOS");
    const std::set<std::string> names{BulletType::LASER_NAME, BulletType::MISSILE_NAME,
                                      BulletType::GATLING_NAME, BulletType::NUKE_NAME,
                                      BulletType::ROCKET_NAME};
    EXPECT_EQ(names, (std::set<std::string>{"Laser", "Missile", "Gatling", "Nuke", "Rocket"}));
    EXPECT_EQ(BulletType::LASER_NAME, "Laser");
    EXPECT_EQ(BulletType::ROCKET_NAME, "Rocket");

    const Engine::Vector3& zero = GameConst::vector3_ZERO;
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
}

TEST(Constants, VersionInfoStartsEmpty) {
    const Game::VersionInfo info;
    EXPECT_EQ(info.code, 0);
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.fupdate, 0);
    EXPECT_EQ(info.review, 0);
    EXPECT_TRUE(info.loginurl.empty() && info.assetsurl.empty() && info.appurl.empty() && info.ip.empty());
}
