// Both searches run every fixed step: once their tables have reached their size they allocate nothing.
// HeapCount.cpp counts this program's calls of the global operator new for that.
#include "HeapCount.h"
#include "TargetingTestFixture.h"

#include "battle/vehicle/TankUnitOther.h"

#include <gtest/gtest.h>

namespace {

using Engine::Vector3;

class TargetingAllocationTest : public TargetingFixture {};

TEST_F(TargetingAllocationTest, SearchesAllocateNothingOnceWarm) {
    for (const char* aimType : {"LOS", "NLOS"}) {
        SCOPED_TRACE(aimType);
        Restart(options);
        Game::GlobalData::AllRoomObj.clear();
        Game::TurretBase* turret = OwnTurret(aimType);
        for (int i = 0; i < 3; ++i)
            Vehicle<Game::TankUnitOther>("enemy", Vector3(0.0f, GUN_HEIGHT + 3.0f * i, 15.0f + 10.0f * i),
                                         11 + i, ENEMY_GROUP);
        Settle();
        const auto search = [&] {
            if (turret->AimType == "LOS")
                turret->FindTargetLOS();
            else
                turret->FindTargetNLOS();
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

} // namespace
