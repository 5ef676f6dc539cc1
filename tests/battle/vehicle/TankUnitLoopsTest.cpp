// The vehicle's two background loops: the room-object distance table (rebuilt every fourth fixed step) and
// the set of vehicles in sight (one line test and one fixed step per enemy in view range).
#include "TankUnitTestRig.h"

#include "battle/room/RoomObject.h"
#include "engine/physics/Physics.h"
#include "engine/physics/ShapeColliders.h"
#include "shell/TankStateType.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TankUnitTesting;
using Engine::Vector3;
using Game::TankStateType;

namespace {

class TankUnitLoops : public VehicleFixture {
protected:
    // A box on the "Building" layer that the sight test is made to see.
    Engine::GameObject* Wall(Vector3 at) {
        Engine::GameObject* wall = Engine::GameObject::Create("Wall");
        wall->SetLayer(Layer("Building"));
        wall->transform()->SetPosition(at);
        wall->AddComponent<Engine::BoxCollider>()->SetSize({4, 4, 1});
        return wall;
    }
    int WallMask() { return 1 << Layer("Building"); }

    Game::RoomObject* Crate(std::int16_t id, Vector3 at) {
        Engine::GameObject* go = Engine::GameObject::Create("Crate");
        go->transform()->SetPosition(at);
        auto* obj = go->AddComponent<Game::RoomObject>();
        obj->ObjId = id;
        Game::GlobalData::AddRoomObj(id, obj);
        return obj;
    }

    static bool Sees(const Vehicle& a, const Vehicle& b) {
        return a.unit->UnitsInSight.contains(b.unit->ObjId);
    }
};

TEST_F(TankUnitLoops, AlliesAreInSightAtAnyDistanceBehindWalls) {
    const Vehicle a = MakeVehicle(Spec("A", 1, 1, 1).Range(10).Mask(WallMask()));
    const Vehicle b = MakeVehicle(Spec("B", 2, 1, 2).At(Vector3{0, 0, 1000}).Range(10).Mask(WallMask()));
    Wall({0, 1, 500});
    Register(a);
    Register(b);
    RunFixedSteps(1);
    EXPECT_TRUE(Sees(a, b));
    EXPECT_TRUE(Sees(b, a));
    EXPECT_EQ(a.unit->UnitsInSight.at(2).get(), b.unit);
    // An ally costs no wait: the pass is already over.
    EXPECT_FALSE(a.unit->InTestTankBarrierLoop);
    EXPECT_FALSE(a.unit->UnitsInSight.contains(1)) << "a vehicle never lists itself";
}

TEST_F(TankUnitLoops, ViewRangeEdgeDecidesWhetherTheLineIsTested) {
    struct Row {
        const char* name;
        Vector3 enemyAt; // yaw nodes sit 1 m above the roots; the observer's root is at the origin
        bool waitsForLineTest;
        bool inSight;
    };
    const Row rows[] = {
        {"squared distance equal to the view range's square", {3, 0, 4}, true, true},
        {"just beyond the view range", {3, 0, 4.001f}, false, false},
    };
    bool first = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        const Vehicle a = MakeVehicle(Spec("A", 1, 1, 1).Range(5));
        const Vehicle b = MakeVehicle(Spec("B", 2, 2, 2).At(row.enemyAt));
        Register(a);
        Register(b);
        // A stale entry shows whether the pass removed it.
        a.unit->UnitsInSight[2] = b.unit;
        RunFixedSteps(1);
        EXPECT_EQ(a.unit->InTestTankBarrierLoop, row.waitsForLineTest);
        if (!row.waitsForLineTest) {
            EXPECT_FALSE(Sees(a, b)) << "removed in the same step";
        }
        a.unit->UnitsInSight.clear();
        RunFixedSteps(1);
        EXPECT_EQ(Sees(a, b), row.inSight);
    }
}

TEST_F(TankUnitLoops, BlockedEnemyLeavesAfterOneStepAndReturnsOnceTheBlockerMoves) {
    const Vehicle a = MakeVehicle(Spec("A", 1, 1, 1).Mask(WallMask()));
    const Vehicle b = MakeVehicle(Spec("B", 2, 2, 2).At(Vector3{0, 0, 10}));
    Engine::GameObject* wall = Wall({0, 1, 5});
    Register(a);
    Register(b);
    a.unit->UnitsInSight[2] = b.unit;

    RunFixedSteps(1);
    EXPECT_TRUE(a.unit->InTestTankBarrierLoop) << "the line test waits one fixed step";
    EXPECT_TRUE(Sees(a, b)) << "nothing decided before the wait ends";
    RunFixedSteps(1);
    EXPECT_FALSE(Sees(a, b));

    wall->transform()->SetPosition({100, 1, 5});
    Engine::Physics::SyncTransforms(); // queries see moves from the next step on otherwise
    RunFixedSteps(1);
    EXPECT_FALSE(Sees(a, b));
    RunFixedSteps(1);
    EXPECT_TRUE(Sees(a, b));
}

TEST_F(TankUnitLoops, DestroyedVehicleLeavesOthersSightAndRunsNoNewLoop) {
    const Vehicle a = MakeVehicle(Spec("A", 1, 1, 1));
    const Vehicle b = MakeVehicle(Spec("B", 2, 1, 2).At(Vector3{0, 0, 10}));
    Register(a);
    Register(b);
    RunFixedSteps(1);
    ASSERT_TRUE(Sees(a, b));
    ASSERT_TRUE(b.unit->InRoomObjDistanceLoop);

    b.unit->SetUnitState(TankStateType::DESTROY);
    RunFixedSteps(1);
    EXPECT_FALSE(Sees(a, b));
    // B's running distance pass finishes; none follows.
    RunFixedSteps(6);
    EXPECT_FALSE(b.unit->InRoomObjDistanceLoop);
    EXPECT_FALSE(b.unit->InTestTankBarrierLoop);
    const float before = b.unit->GetToRoomObjDistance(1);
    a.root->transform()->SetPosition({0, 0, -20});
    RunFixedSteps(4);
    EXPECT_EQ(b.unit->GetToRoomObjDistance(1), before);

    b.unit->SetUnitState(TankStateType::ALIVE);
    RunFixedSteps(1);
    EXPECT_FLOAT_EQ(b.unit->GetToRoomObjDistance(1), 30.0f) << "loops start again once alive";
}

TEST_F(TankUnitLoops, VehicleLeftOutOfTheRoomTableKeepsItsLastEntry) {
    const Vehicle a = MakeVehicle(Spec("A", 1, 1, 1));
    const Vehicle b = MakeVehicle(Spec("B", 2, 1, 2).At(Vector3{0, 0, 10}));
    Register(a);
    Register(b);
    RunFixedSteps(1);
    ASSERT_TRUE(Sees(a, b));
    Game::GlobalData::DeleteRoomObj(2);
    b.unit->SetUnitState(TankStateType::DESTROY);
    RunFixedSteps(3);
    EXPECT_TRUE(Sees(a, b));
}

TEST_F(TankUnitLoops, DistanceTableIsRebuiltEveryFourthStepAndStaysFilledBetween) {
    const Vehicle a = MakeVehicle(Spec("A", 1, 1, 1));
    Game::RoomObject* moving = Crate(7, {10, 0, 0});
    Crate(8, {0, 0, 5});
    EXPECT_EQ(a.unit->GetToRoomObjDistance(7), -1.0f) << "nothing measured before the first pass";

    for (int step = 1; step <= 12; ++step) {
        SCOPED_TRACE(step);
        moving->transform()->SetPosition({10.0f + step, 0, 0});
        if (step == 2) Game::GlobalData::DeleteRoomObj(8);
        RunFixedSteps(1);
        const int measuredAt = 1 + 4 * ((step - 1) / 4);
        EXPECT_FLOAT_EQ(a.unit->GetToRoomObjDistance(7), 10.0f + measuredAt);
        // Gone from the room only at the next rebuild.
        EXPECT_EQ(a.unit->GetToRoomObjDistance(8), step < 5 ? 5.0f : -1.0f);
        EXPECT_EQ(a.unit->InRoomObjDistanceLoop, step % 4 != 0) << "the pass ends after its third wait";
    }
}

TEST_F(TankUnitLoops, LoopsStartAgainAfterTheVehicleIsDeactivatedWhileWaiting) {
    const Vehicle a = MakeVehicle(Spec("A", 1, 1, 1));
    Game::RoomObject* crate = Crate(7, {10, 0, 0});
    RunFixedSteps(1);
    ASSERT_TRUE(a.unit->InRoomObjDistanceLoop);
    // Pooling deactivates a vehicle; its waiting loops stop with it.
    a.root->SetActive(false);
    RunFixedSteps(1);
    a.root->SetActive(true);
    crate->transform()->SetPosition({20, 0, 0});
    RunFixedSteps(1);
    EXPECT_FLOAT_EQ(a.unit->GetToRoomObjDistance(7), 20.0f);
}

TEST_F(TankUnitLoops, VehicleDestroyedWhileItsSightPassWaitsLeavesOthersRunning) {
    const Vehicle a = MakeVehicle(Spec("A", 1, 1, 1));
    const Vehicle b = MakeVehicle(Spec("B", 2, 2, 2).At(Vector3{0, 0, 10}));
    Register(a);
    Register(b);
    RunFixedSteps(1);
    ASSERT_TRUE(a.unit->InTestTankBarrierLoop);
    ASSERT_TRUE(b.unit->InTestTankBarrierLoop);
    // B goes while both passes wait on each other's line test.
    Engine::Object::DestroyImmediate(b.root);
    RunFixedSteps(2);
    EXPECT_FALSE(a.unit->UnitsInSight.contains(2));
    // What is left of B in the table costs A's passes no wait.
    EXPECT_FALSE(a.unit->InTestTankBarrierLoop);
}

} // namespace
