/*
 * Pins constants shared with the scripts by comparing them with literal numbers and texts. Each
 * row carries the constant's name, so a failure tells which one moved, and the loops carry on
 * after a mismatch, so one run reports all of them.
 */
#include "shell/BattleCameraMode.h"
#include "shell/BulletType.h"
#include "shell/GameConst.h"
#include "shell/TankControlType.h"
#include "shell/TankStateType.h"
#include "shell/TurretAimType.h"

#include <gtest/gtest.h>

#include <string>

// The scripts compare against these values, so a changed number breaks saved state and messages.
TEST(Constants, IntegerValuesAreTheSharedOnes) {
    using namespace Game;
    // The numbers are written out because they cannot be derived from a row's position: the bullet
    // kinds listed run from 0 to 3 and go on at 6.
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

    // Texts the scripts match on: aim kinds and the weapon names of asset paths.
    const struct {
        const char* name;
        // A std::string, so that EXPECT_EQ compares characters; with two const char pointers it
        // would compare addresses.
        std::string value;
        const char* expected;
    } texts[] = {
        {"LOS", TurretAimType::LOS, "LOS"},
        {"NLOS", TurretAimType::NLOS, "NLOS"},
        {"LASER_NAME", BulletType::LASER_NAME, "Laser"},
        {"MISSILE_NAME", BulletType::MISSILE_NAME, "Missile"},
        {"GATLING_NAME", BulletType::GATLING_NAME, "Gatling"},
        {"NUKE_NAME", BulletType::NUKE_NAME, "Nuke"},
        {"ROCKET_NAME", BulletType::ROCKET_NAME, "Rocket"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(t.value, t.expected) << t.name;
    EXPECT_EQ(GameConst::vector3_ZERO, Engine::Vector3(0.0f, 0.0f, 0.0f));
}
