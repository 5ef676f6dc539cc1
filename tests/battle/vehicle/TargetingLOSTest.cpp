// The line-of-sight search: the aiming sheet's bookkeeping and grace period, the first-hit rule, the
// pitch fallback, allies in the way, and the late-frame aim check and default aim point.
#include "TargetingTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using Engine::Vector3;

namespace {

class TargetingLOSTest : public TargetingFixture {
protected:
    Game::CollisionInfo* Info(const Game::TankUnit* unit) {
        auto found = turret->LOSAimScanner->CollisionInfos.find(unit->Guid);
        return found == turret->LOSAimScanner->CollisionInfos.end() ? nullptr : found->second.get();
    }
    bool Aimed(const Game::TankUnit* unit) const {
        for (const auto& aimed : turret->AimedUnits)
            if (aimed.get() == unit) return true;
        return false;
    }

    Game::TurretBase* turret = nullptr;
};

TEST_F(TargetingLOSTest, TheSheetFollowsTheYawNodeAndGoesWithTheTurret) {
    turret = OwnTurret("LOS", 40.0f);
    Game::LOSAimScanner* scanner = turret->LOSAimScanner.get();
    ASSERT_NE(scanner, nullptr);
    Engine::GameObject* sheet = scanner->gameObject();
    EXPECT_EQ(sheet->name(), "LOSAimScanner");
    EXPECT_EQ(sheet->transform()->parent(), nullptr);
    EXPECT_EQ(sheet->layer(), Game::LayerType::Aim);
    EXPECT_EQ(scanner->Turret.get(), turret);
    auto* box = sheet->GetComponent<Engine::BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isTrigger());
    EXPECT_EQ(box->size(), Vector3(0.0f, 50.0f, 40.0f));
    EXPECT_EQ(box->center(), Vector3(0.0f, 0.0f, 20.0f));

    own->transform()->SetPosition(Vector3(5.0f, 1.0f, -3.0f));
    turret->Turret->SetLocalRotation(Engine::Quaternion::Euler(0.0f, 90.0f, 0.0f));
    player->RunFrames(1);
    EXPECT_LT(Vector3::Distance(sheet->transform()->position(), Vector3(5.0f, 1.0f + GUN_HEIGHT, -3.0f)),
              1e-4f);
    EXPECT_LT(Vector3::Distance(sheet->transform()->forward(), Vector3::right), 1e-4f);

    Engine::Ref<Engine::GameObject> sheetRef(sheet);
    Engine::Object::Destroy(turret);
    player->RunFrames(2);
    EXPECT_EQ(sheetRef, nullptr);
}

TEST_F(TargetingLOSTest, ASheetWhoseTurretDiedGoesAndOneNeverGivenATurretStays) {
    turret = OwnTurret("NLOS");
    ASSERT_EQ(turret->LOSAimScanner, nullptr) << "only line-of-sight turrets get a sheet";
    Engine::Ref<Game::LOSAimScanner> lone(
        Engine::GameObject::Create("lone")->AddComponent<Game::LOSAimScanner>());
    Engine::Ref<Game::LOSAimScanner> served(
        Engine::GameObject::Create("served")->AddComponent<Game::LOSAimScanner>());
    served->SetTurret(Engine::Ref<Game::TurretBase>(turret));
    player->RunFrames(2);
    ASSERT_NE(served, nullptr);
    Engine::Object::Destroy(turret);
    player->RunFrames(3);
    EXPECT_EQ(served, nullptr);
    EXPECT_NE(lone, nullptr);
}

TEST_F(TargetingLOSTest, ABadRayLengthMakesNoSheet) {
    for (const float length : {-1.0f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        SCOPED_TRACE(length);
        Restart(options);
        Game::GlobalData::AllRoomObj.clear();
        turret = OwnTurret("NLOS");
        turret->GunRayLen = length;
        try {
            turret->AddLOSAimScanner();
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("GunRayLen"), std::string::npos) << e.what();
        }
        EXPECT_EQ(turret->LOSAimScanner, nullptr);
        EXPECT_EQ(Engine::GameObject::Find("LOSAimScanner"), nullptr);
    }
}

// Each collider of a vehicle counts; the vehicle stays inside for 200 ms after the last one left.
TEST_F(TargetingLOSTest, AnEnemyLeavingTheSheetStaysAimedFor200Ms) {
    turret = OwnTurret("LOS", 30.0f);
    // Long enough that its hull and turret colliders leave the sheet's far end at different steps.
    auto* enemy = Vehicle("enemy", Vector3(0.0f, GUN_HEIGHT, 20.0f), 7, ENEMY_GROUP);
    AddPart(enemy, "turret", Vector3(0.0f, 0.5f, 3.0f), Vector3(1.0f, 1.0f, 1.0f));
    Settle();
    ASSERT_NE(Info(enemy), nullptr);
    EXPECT_EQ(Info(enemy)->RefCount, 2);
    // The own hull reaches into the sheet too; the search skips it by Guid.
    ASSERT_NE(Info(own), nullptr);
    EXPECT_EQ(turret->LOSAimScanner->GetCollisionInfosCount(), 2);
    turret->FindTargetLOS();
    ASSERT_EQ(turret->AimedUnits.size(), 1u);
    EXPECT_EQ(turret->AimedUnits[0].get(), enemy);
    EXPECT_NEAR(enemy->ToOwnerDistanceSqr, 400.0f, 1e-2f);
    EXPECT_EQ(enemy->ToOwnerAngleH, 999.0f);
    EXPECT_NEAR(enemy->ToOwnerAngleV, 0.0f, 1e-3f);
    EXPECT_LT(Vector3::Distance(turret->AimPoints.at(enemy->ObjId), Vector3(0.0f, GUN_HEIGHT, 18.0f)), 1e-3f);
    EXPECT_EQ(turret->GetAttackTarget(), enemy);

    // Beyond the sheet's end; the longer target ray still reaches it.
    const std::int64_t left = s_now;
    enemy->transform()->SetPosition(Vector3(0.0f, GUN_HEIGHT, 36.0f));
    Settle();
    EXPECT_EQ(Info(enemy)->RefCount, 0);
    EXPECT_EQ(Info(enemy)->Timestamp, left);

    s_now = left + 200;
    turret->FindTargetLOS();
    EXPECT_TRUE(Aimed(enemy)) << "within the grace period";
    EXPECT_EQ(turret->LOSAimScanner->GetCollisionInfosCount(), 2);

    s_now = left + 201;
    turret->FindTargetLOS();
    EXPECT_TRUE(turret->AimedUnits.empty());
    EXPECT_TRUE(turret->AimPoints.empty());
    EXPECT_EQ(turret->LOSAimScanner->GetCollisionInfosCount(), 1);
    EXPECT_EQ(turret->GetAttackTarget(), nullptr);

    // Back in: counted again at once, whatever the clock says.
    enemy->transform()->SetPosition(Vector3(0.0f, GUN_HEIGHT, 20.0f));
    Settle();
    EXPECT_EQ(Info(enemy)->RefCount, 2);
    EXPECT_EQ(Info(enemy)->Timestamp, 0);
    EXPECT_EQ(turret->LOSAimScanner->CollisionInfos.size(), 2u) << "one record per vehicle, kept";
}

TEST_F(TargetingLOSTest, AnExitWithNothingInsideStartsTheGraceAndObjectsWithoutAVehicleAreIgnored) {
    turret = OwnTurret("LOS", 30.0f);
    Game::LOSAimScanner* scanner = turret->LOSAimScanner.get();
    auto* enemy = Vehicle("enemy", Vector3(50.0f, 0.0f, 50.0f), 7, ENEMY_GROUP);
    Engine::Collider* hull = enemy->transform()->GetChild(0)->gameObject()->GetComponent<Engine::Collider>();
    scanner->OnTriggerExit(hull);
    ASSERT_NE(Info(enemy), nullptr);
    EXPECT_EQ(Info(enemy)->RefCount, 0);
    EXPECT_EQ(Info(enemy)->Timestamp, s_now);
    EXPECT_EQ(scanner->GetCollisionInfosCount(), 1);

    auto* wall = Wall(Vector3(0.0f, 0.0f, 10.0f), Vector3(4.0f, 4.0f, 1.0f));
    scanner->OnTriggerEnter(wall->GetComponent<Engine::Collider>());
    EXPECT_EQ(scanner->CollisionInfos.size(), 1u);

    // Without a turret the sheet keeps no books.
    scanner->Turret = nullptr;
    scanner->OnTriggerEnter(hull);
    EXPECT_EQ(Info(enemy)->RefCount, 0);
}

// The gun base sits right behind a mantlet collider of the own vehicle, so the own vehicle is often hit
// first; only the second hit may then decide.
TEST_F(TargetingLOSTest, FirstHitRuleSkipsTheOwnVehicleOnlyAsTheFirstOfSeveralHits) {
    struct Case {
        const char* name;
        bool mantlet;
        bool wall;
        bool enemyUntested; // the enemy's collider is on a layer the sight mask leaves out
        bool aimed;
    };
    constexpr int kUntestedLayer = 9;
    const Case cases[] = {
        {"clear", false, false, false, true},
        {"own mantlet first", true, false, false, true},
        {"wall first", false, true, false, false},
        {"own mantlet, then a wall", true, true, false, false},
        {"own mantlet the only hit", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(options);
        Game::GlobalData::AllRoomObj.clear();
        turret = OwnTurret("LOS");
        if (c.mantlet) AddPart(own, "mantlet", Vector3(0.0f, GUN_HEIGHT, 1.5f), Vector3(1.0f, 1.0f, 0.5f));
        if (c.wall) Wall(Vector3(0.0f, GUN_HEIGHT, 10.0f), Vector3(4.0f, 4.0f, 1.0f));
        auto* enemy = Vehicle("enemy", Vector3(0.0f, GUN_HEIGHT, 20.0f), 7, ENEMY_GROUP);
        if (c.enemyUntested) {
            enemy->transform()->GetChild(0)->gameObject()->SetLayer(kUntestedLayer);
            turret->SightBlockLayerMask = ~(1 << kUntestedLayer);
        }
        Settle();
        ASSERT_NE(Info(enemy), nullptr) << "in the sheet";
        turret->FindTargetLOS();
        EXPECT_EQ(Aimed(enemy), c.aimed);

        // The default aim point follows the same rule: the own vehicle alone gives the plain ray end.
        Engine::Object::DestroyImmediate(enemy->gameObject());
        Engine::Physics::SyncTransforms();
        turret->FindTargetLOS();
        turret->CheckAttackTargetAimed();
        turret->FindTargetDefault();
        const Vector3 expected = c.wall ? Vector3(0.0f, GUN_HEIGHT, 9.5f) : Vector3(0.0f, GUN_HEIGHT, 60.0f);
        EXPECT_LT(Vector3::Distance(turret->DefaultAimPoint, expected), 1e-3f);
    }
}

TEST_F(TargetingLOSTest, OutOfPitchRangeOnlyTheRayAlongTheHeadingCounts) {
    struct Case {
        const char* name;
        Vector3 position;
        bool aimed;
    };
    // The gun reaches 10 degrees down; both enemies sit 30 degrees below the gun at 6 m ahead.
    const Case cases[] = {
        {"tall enemy straight ahead, met by the heading ray", Vector3(0.0f, GUN_HEIGHT - 3.5f, 6.0f), true},
        {"short enemy below the heading ray", Vector3(0.0f, GUN_HEIGHT - 3.5f, 6.0f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(options);
        Game::GlobalData::AllRoomObj.clear();
        turret = OwnTurret("LOS");
        const Vector3 size = c.aimed ? Vector3(2.0f, 8.0f, 2.0f) : Vector3(2.0f, 2.0f, 2.0f);
        auto* enemy = Vehicle("enemy", c.position, 7, ENEMY_GROUP, size);
        Settle();
        turret->FindTargetLOS();
        EXPECT_GT(enemy->ToOwnerAngleV, 10.0f) << "below the gun is positive";
        EXPECT_EQ(Aimed(enemy), c.aimed);
        if (c.aimed) {
            EXPECT_NEAR(enemy->ToOwnerDistanceSqr, 25.0f, 1e-2f) << "the heading ray's hit distance";
        }
    }
}

TEST_F(TargetingLOSTest, AnAllyInFrontIsAimedFirstAndLeavesNoAttackTarget) {
    turret = OwnTurret("LOS");
    // A little higher than the ally, so the ray to the enemy passes over the ally's roof.
    auto* enemy = Vehicle("enemy", Vector3(0.0f, GUN_HEIGHT + 3.0f, 30.0f), 7, ENEMY_GROUP);
    auto* ally = Vehicle("ally", Vector3(0.0f, GUN_HEIGHT, 12.0f), 8, OWN_GROUP, Vector3(2.0f, 2.0f, 2.0f));
    Settle();
    turret->FindTargetLOS();
    ASSERT_EQ(turret->AimedUnits.size(), 2u);
    EXPECT_EQ(turret->AimedUnits[0].get(), ally) << "allies are aimed like enemies";
    EXPECT_EQ(turret->AimedUnits[1].get(), enemy);
    EXPECT_EQ(turret->GetAttackTarget(), nullptr);
    EXPECT_FALSE(turret->HasAttackTarget());

    ally->transform()->SetPosition(Vector3(30.0f, GUN_HEIGHT, 12.0f));
    Settle();
    turret->FindTargetLOS();
    ASSERT_EQ(turret->AimedUnits.size(), 1u);
    EXPECT_EQ(turret->GetAttackTarget(), enemy);

    enemy->State = Game::TankStateType::DESTROY;
    EXPECT_EQ(turret->GetAttackTarget(), nullptr) << "a destroyed vehicle is no attack target";
}

TEST_F(TargetingLOSTest, NearerCandidatesComeFirst) {
    turret = OwnTurret("LOS");
    // Side by side across the sheet is impossible, so stack them in height: each ray meets its own target.
    auto* far = Vehicle("far", Vector3(0.0f, GUN_HEIGHT + 4.0f, 40.0f), 7, ENEMY_GROUP);
    auto* near = Vehicle("near", Vector3(0.0f, GUN_HEIGHT, 15.0f), 9, ENEMY_GROUP);
    Settle();
    turret->FindTargetLOS();
    ASSERT_EQ(turret->AimedUnits.size(), 2u);
    EXPECT_EQ(turret->AimedUnits[0].get(), near);
    EXPECT_EQ(turret->AimedUnits[1].get(), far);
    EXPECT_LT(far->ToOwnerAngleV, 0.0f) << "above the gun is negative";
}

TEST_F(TargetingLOSTest, TheAimCheckFollowsTheGunsLineAndTheDefaultPointIgnoresWallsWithATarget) {
    turret = OwnTurret("LOS");
    auto* enemy = Vehicle("enemy", Vector3(0.0f, GUN_HEIGHT, 20.0f), 7, ENEMY_GROUP);
    Settle();
    turret->FindTargetLOS();
    ASSERT_EQ(turret->GetAttackTarget(), enemy);

    turret->CheckAttackTargetAimed();
    EXPECT_TRUE(turret->AttackTargetAimed);
    // Tilted 20 degrees down, the gun's line meets the ground short of the enemy.
    Wall(Vector3(0.0f, -0.5f, 0.0f), Vector3(200.0f, 1.0f, 200.0f));
    turret->Gunbase->SetLocalRotation(Engine::Quaternion::Euler(20.0f, 0.0f, 0.0f));
    Engine::Physics::SyncTransforms();
    turret->CheckAttackTargetAimed();
    EXPECT_FALSE(turret->AttackTargetAimed);

    // A wall across the heading: with an attack target the default point is still the plain ray end.
    Wall(Vector3(0.0f, GUN_HEIGHT, 40.0f), Vector3(6.0f, 6.0f, 1.0f));
    Engine::Physics::SyncTransforms();
    turret->FindTargetDefault();
    EXPECT_LT(Vector3::Distance(turret->DefaultAimPoint, Vector3(0.0f, GUN_HEIGHT, 60.0f)), 1e-3f);

    // Without an attack target it is the first hit: the enemy's front, or the wall once the enemy is gone.
    turret->AimedUnits.clear();
    turret->CheckAttackTargetAimed();
    EXPECT_FALSE(turret->AttackTargetAimed) << "no attack target";
    turret->FindTargetDefault();
    EXPECT_LT(Vector3::Distance(turret->DefaultAimPoint, Vector3(0.0f, GUN_HEIGHT, 18.0f)), 1e-3f);
    Engine::Object::DestroyImmediate(enemy->gameObject());
    Engine::Physics::SyncTransforms();
    turret->FindTargetDefault();
    EXPECT_LT(Vector3::Distance(turret->DefaultAimPoint, Vector3(0.0f, GUN_HEIGHT, 39.5f)), 1e-3f);
}

TEST_F(TargetingLOSTest, TheDefaultGraceClockFollowsTheDeterministicPlayersFrames) {
    // Without a test clock the grace period runs on the player's time: 60 deterministic frames are one
    // second whatever the wall clock does, so a rerun of a headless round sees the same grace periods.
    Game::LOSAimScanner::SetClock(nullptr);
    player->RunFrame();
    const std::int64_t start = Game::LOSAimScanner::Now();
    for (int i = 0; i < 60; ++i)
        player->RunFrame();
    EXPECT_NEAR(static_cast<double>(Game::LOSAimScanner::Now() - start), 1000.0, 1.0);
}

} // namespace
