// The non-line-of-sight search: every enemy in the room within the side and pitch limits with a clear ray
// is a candidate, and the LockCount nearest are held.
#include "TargetingTestFixture.h"

#include "battle/vehicle/TankUnitOther.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Engine::Vector3;

namespace {

// These tests call FindTargetNLOS directly on a turret at the origin, then read the turret's held
// list and aim points and the angles and distances written to the vehicles. Each scene is built
// first and then settled, so that the search's rays meet colliders at their final places. EnemyAt
// places vehicles by distance and bearing, which makes those arguments the values a measurement
// should return. Held turns the result into plain pointers in rank order. Tests with a table of
// cases rebuild the scene for each row.
class TargetingNLOSTest : public TargetingFixture {
protected:
    // An enemy whose aimed point lies at gun height, `distance` metres from the yaw node, `angle` degrees to
    // the right of its heading.
    Game::TankUnitOther* EnemyAt(std::int64_t guid, float distance, float angle,
                                 std::int32_t group = ENEMY_GROUP) {
        // The heading is +z, so the sine gives x and the cosine gives z: 20 m at 10 degrees
        // becomes about (3.47, 19.70), and a negative angle lands on the left.
        const float rad = angle * 3.14159265358979f / 180.0f;
        const Vector3 at(distance * std::sin(rad), GUN_HEIGHT, distance * std::cos(rad));
        // Vehicle narrows the guid to 16 bits for ObjId, the key of the room list and of
        // AimPoints, so guids in one scene must stay distinct after that.
        return Vehicle<Game::TankUnitOther>("enemy" + std::to_string(guid), at, guid, group);
    }
    std::vector<Game::TankUnit*> Held() const {
        std::vector<Game::TankUnit*> out;
        for (const auto& unit : turret->AimedUnits)
            out.push_back(unit.get());
        return out;
    }

    // Assign this before calling Held, which reads it unchecked; table rows replace it after each
    // Restart.
    Game::TurretBase* turret = nullptr;
};

TEST_F(TargetingNLOSTest, HoldsTheLockCountNearestWithTheSmallerAngleFirstOnATie) {
    turret = OwnTurret("NLOS");
    auto* far = EnemyAt(11, 30.0f, 0.0f);
    auto* wide = EnemyAt(12, 20.0f, -25.0f);
    // Made after the wide one and with a higher id, so neither creation order nor id order
    // explains its coming first; the 10 against 25 degrees does.
    auto* narrow = EnemyAt(13, 20.0f, 10.0f);
    Settle();
    turret->FindTargetNLOS();
    EXPECT_EQ(Held(), (std::vector<Game::TankUnit*>{narrow, wide}));
    EXPECT_NEAR(narrow->ToOwnerAngleH, 10.0f, 1e-3f);
    EXPECT_NEAR(wide->ToOwnerAngleH, 25.0f, 1e-3f) << "horizontal angles are unsigned";
    EXPECT_NEAR(narrow->ToOwnerDistanceSqr, 400.0f, 1e-2f);
    EXPECT_NEAR(far->ToOwnerDistanceSqr, 900.0f, 1e-1f) << "measured though not held";
    // The aim point is the aimed point itself, not where the ray met the hull.
    EXPECT_LT(Vector3::Distance(turret->AimPoints.at(narrow->ObjId), narrow->GetAimedPoint()), 1e-4f);
    // Only the two held vehicles get aim points, while the candidate list keeps all three.
    EXPECT_EQ(turret->AimPoints.size(), 2u);
    EXPECT_EQ(turret->_tmpAimedUnits.size(), 3u);
    EXPECT_EQ(turret->GetAttackTarget(), narrow);

    turret->LockCount = 5.0f;
    turret->FindTargetNLOS();
    EXPECT_EQ(Held(), (std::vector<Game::TankUnit*>{narrow, wide, far})) << "no more than there are";
}

TEST_F(TargetingNLOSTest, TheSideLimitIncludesItsBoundAndZeroMeansNone) {
    struct Case {
        const char* name;
        float side;
        float angle;
        bool held;
    };
    // The angle is compared without its sign, so a limit of -1 rejects even an enemy dead ahead at
    // 0.
    const Case cases[] = {
        {"45 at 45", 45.0f, 45.0f, true},     {"45 at 45.1", 45.0f, 45.1f, false},
        {"45 at -44.9", 45.0f, -44.9f, true}, {"no limit, wide", 0.0f, 80.0f, true},
        {"45 at 80", 45.0f, 80.0f, false},    {"negative limit, ahead", -1.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(options);
        // The room list is global, so it is emptied by hand to keep a previous row's vehicles out
        // of this search.
        Game::GlobalData::AllRoomObj.clear();
        turret = OwnTurret("NLOS");
        turret->GunThresholdSide = c.side;
        auto* enemy = EnemyAt(11, 20.0f, c.angle);
        Settle();
        turret->FindTargetNLOS();
        EXPECT_EQ(Held(), c.held ? std::vector<Game::TankUnit*>{enemy} : std::vector<Game::TankUnit*>{});
    }
}

// Pitch limits are exclusive, unlike the side limit. Upward pitch is negative, so the range runs
// from GunThresholdUp to GunThresholdDown.
TEST_F(TargetingNLOSTest, APitchLimitItselfIsOutside) {
    struct Case {
        const char* name;
        float up;
        float down;
        bool held;
    };
    // The enemy's aimed point is at gun height: a pitch of exactly 0.
    const Case cases[] = {
        {"inside", -10.0f, 10.0f, true},
        {"at the lower limit", 0.0f, 10.0f, false},
        {"at the upper limit", -10.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(options);
        Game::GlobalData::AllRoomObj.clear();
        turret = OwnTurret("NLOS");
        turret->GunThresholdUp = c.up;
        turret->GunThresholdDown = c.down;
        auto* enemy = EnemyAt(11, 20.0f, 0.0f);
        Settle();
        turret->FindTargetNLOS();
        // Compared exactly on purpose: the two boundary rows only test the bound if the measured
        // pitch is 0 and not merely close to it.
        EXPECT_EQ(enemy->ToOwnerAngleV, 0.0f);
        EXPECT_EQ(Held(), c.held ? std::vector<Game::TankUnit*>{enemy} : std::vector<Game::TankUnit*>{});
    }
}

TEST_F(TargetingNLOSTest, AnAllyOrAWallInTheWayBlocksAndAlliesAreNeverHeld) {
    enum class Blocker { None, Ally, Wall, OwnMantlet };
    struct Case {
        const char* name;
        Blocker blocker;
        bool held;
    };
    const Case cases[] = {
        {"nothing", Blocker::None, true},
        {"an ally", Blocker::Ally, false},
        {"a wall", Blocker::Wall, false},
        {"the own vehicle first", Blocker::OwnMantlet, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(options);
        Game::GlobalData::AllRoomObj.clear();
        turret = OwnTurret("NLOS");
        auto* enemy = EnemyAt(11, 20.0f, 0.0f);
        Game::TankUnitOther* ally = nullptr;
        if (c.blocker == Blocker::Ally) ally = EnemyAt(12, 10.0f, 0.0f, OWN_GROUP);
        if (c.blocker == Blocker::Wall) Wall(Vector3(0.0f, GUN_HEIGHT, 10.0f), Vector3(4.0f, 4.0f, 1.0f));
        // The mantlet spans z 1.25 to 1.75, ahead of the gun base at the origin, so the ray meets
        // it before the enemy's front at z 18.
        if (c.blocker == Blocker::OwnMantlet)
            AddPart(own, "mantlet", Vector3(0.0f, GUN_HEIGHT, 1.5f), Vector3(1.0f, 1.0f, 0.5f));
        Settle();
        turret->FindTargetNLOS();
        EXPECT_EQ(Held(), c.held ? std::vector<Game::TankUnit*>{enemy} : std::vector<Game::TankUnit*>{});
        if (ally != nullptr) {
            EXPECT_EQ(ally->ToOwnerAngleH, 999.0f) << "an ally is reset and skipped, not measured";
            // The ally stands 10 m away, so measuring it would have left 100 here.
            EXPECT_EQ(ally->ToOwnerDistanceSqr, 0.0f);
        }
    }
}

TEST_F(TargetingNLOSTest, OnlyOtherVehiclesOfTheRoomAreCandidatesAndAnEmptyRoomKeepsTheLastResult) {
    turret = OwnTurret("NLOS");
    // A plain vehicle (the local player's kind) is not a candidate, whatever its side.
    Vehicle("plain", Vector3(8.0f, GUN_HEIGHT, 15.0f), 21, ENEMY_GROUP);
    // The plain vehicle is 17 m away, nearer than this one, and LockCount is 2, so it would appear
    // in the list if it counted.
    auto* enemy = EnemyAt(11, 20.0f, 0.0f);
    Settle();
    turret->FindTargetNLOS();
    EXPECT_EQ(Held(), (std::vector<Game::TankUnit*>{enemy}));

    // This drops the own vehicle's entry as well, leaving the search nothing to go through.
    Game::GlobalData::AllRoomObj.clear();
    turret->FindTargetNLOS();
    EXPECT_EQ(Held(), (std::vector<Game::TankUnit*>{enemy}));
}

} // namespace
