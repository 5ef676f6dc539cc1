// Both searches run every fixed step: once their tables have reached their size they allocate nothing.
// HeapCount.cpp counts this program's calls of the global operator new for that.
#include "HeapCount.h"
#include "TargetingTestFixture.h"

#include "battle/vehicle/TankUnitOther.h"

#include <gtest/gtest.h>

namespace {

using Engine::Vector3;

class TargetingAllocationTest : public TargetingFixture {
protected:
    // A fresh room holding only the local player's vehicle, its turret searching as `aimType`.
    Game::TurretBase* Start(const char* aimType) {
        Restart(options);
        Game::GlobalData::AllRoomObj.clear();
        return OwnTurret(aimType);
    }
    static void Search(Game::TurretBase& turret) {
        if (turret.AimType == "LOS")
            turret.FindTargetLOS();
        else
            turret.FindTargetNLOS();
    }
};

TEST_F(TargetingAllocationTest, SearchesAllocateNothingOnceWarm) {
    for (const char* aimType : {"LOS", "NLOS"}) {
        SCOPED_TRACE(aimType);
        Game::TurretBase* turret = Start(aimType);
        for (int i = 0; i < 3; ++i)
            Vehicle<Game::TankUnitOther>("enemy", Vector3(0.0f, GUN_HEIGHT + 3.0f * i, 15.0f + 10.0f * i),
                                         11 + i, ENEMY_GROUP);
        Settle();
        const auto search = [&] {
            Search(*turret);
            turret->CheckAttackTargetAimed();
            turret->FindTargetDefault();
        };
        // Warm: the tables and the spare nodes reach their size.
        for (int i = 0; i < 3; ++i)
            search();
        ASSERT_EQ(turret->AimedUnits.size(), 2u)
            << "LOS: the farthest is behind the middle one; NLOS holds two";
        const long long before = HeapAllocations();
        for (int i = 0; i < 50; ++i)
            search();
        EXPECT_EQ(HeapAllocations() - before, 0);
        EXPECT_EQ(turret->AimPoints.size(), 2u);
    }
}

// A turret that first sees one target and later three must not allocate then: the room's size, not what
// the turret has seen so far, bounds its tables.
TEST_F(TargetingAllocationTest, SearchesAllocateNothingWhenMoreComeIntoSight) {
    for (const char* aimType : {"LOS", "NLOS"}) {
        SCOPED_TRACE(aimType);
        Game::TurretBase* turret = Start(aimType);
        std::vector<Game::TankUnitOther*> enemies;
        // In a file along the gun's line: the nearest hides the others.
        for (int i = 0; i < 3; ++i)
            enemies.push_back(Vehicle<Game::TankUnitOther>(
                "enemy", Vector3(0.0f, GUN_HEIGHT, 15.0f + 10.0f * i), 11 + i, ENEMY_GROUP));
        Settle();
        for (int i = 0; i < 3; ++i)
            Search(*turret);
        ASSERT_EQ(turret->AimPoints.size(), 1u) << "only the nearest is in sight";
        // Side by side: every one in sight.
        for (int i = 1; i < 3; ++i)
            enemies[i]->transform()->SetPosition(Vector3(0.0f, GUN_HEIGHT + 3.0f * i, 15.0f + 10.0f * i));
        Settle();
        const long long before = HeapAllocations();
        Search(*turret);
        EXPECT_EQ(HeapAllocations() - before, 0);
        EXPECT_GE(turret->AimPoints.size(), 2u) << "more came into sight";
    }
}

} // namespace
