// A warm fixed step of a battle allocates nothing: the vehicles' background loops keep one coroutine each
// and refill their tables in place. HeapCount.cpp counts this program's calls of operator new.
#include "HeapCount.h"
#include "TankUnitTestRig.h"

#include "battle/vehicle/TankUnitOther.h"
#include "battle/vehicle/TankUnitOwner.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshData.h"
#include "engine/nav/NavMeshGeometry.h"
#include "engine/physics/Physics.h"
#include "engine/physics/ShapeColliders.h"

#include <gtest/gtest.h>

using namespace TankUnitTesting;
using Engine::Vector3;
using Game::TankControlType;

namespace {

class TankUnitAllocation : public VehicleFixture {
protected:
    void TearDown() override {
        Engine::NavMesh::RemoveAllNavMeshData();
        VehicleFixture::TearDown();
    }
};

TEST_F(TankUnitAllocation, WarmFixedStepsOfPlayerComputerAndRemoteVehiclesAllocateNothing) {
    const int wallMask = 1 << Layer("Building");
    Engine::NavMeshGeometry floor;
    floor.AddPlane({0, 0, 0}, 80, 80);
    Engine::NavMesh::SetNavMeshData(Engine::NavMeshData::Build(floor));
    Engine::GameObject* wall = Engine::GameObject::Create("Wall");
    wall->SetLayer(Layer("Building"));
    wall->transform()->SetPosition({-10, 1, 10});
    wall->AddComponent<Engine::BoxCollider>()->SetSize({4, 4, 1});

    Game::GlobalData::Guid = 1;
    VehicleSpec player = Spec("Player", 1, 1, 1).Mask(wallMask);
    player.controlType = TankControlType::MODE_OWNER;
    VehicleSpec ai = Spec("Computer", 2, 2, 2).At({0, 0, 20}).Mask(wallMask);
    ai.controlType = TankControlType::MODE_AI;
    VehicleSpec remote = Spec("Remote", 3, 2, 3).At({-20, 0, 20}).Mask(wallMask);
    remote.controlType = TankControlType::MODE_NET;
    VehicleSpec ally = Spec("Ally", 4, 1, 4).At({20, 0, 0}).Mask(wallMask);
    ally.controlType = TankControlType::MODE_NET;
    const Vehicle vehicles[] = {MakeVehicle<Game::TankUnitOwner>(player), MakeVehicle<Game::TankUnitOther>(ai),
                                MakeVehicle<Game::TankUnitOther>(remote), MakeVehicle<Game::TankUnitOther>(ally)};
    for (const Vehicle& v : vehicles)
        Register(v);
    auto* computer = static_cast<Game::TankUnitOther*>(vehicles[1].unit);
    Engine::GameObject* agentObject = Engine::GameObject::Create("Agent");
    agentObject->AddComponent<Engine::NavMeshAgent>();
    computer->SetNavMeshAgent(agentObject);
    computer->AISetAttackTarget(vehicles[0].root);
    computer->AISetMoveTarget(vehicles[0].root);
    computer->AIStartMove(true);
    vehicles[2].unit->ChangeMoveTo(-20, 0, 22, 0, 90, 0, 1, 0, 0, 10, 0);

    RunFixedSteps(30); // every loop has run a few passes and every table has its size
    const long long before = HeapAllocations();
    RunFixedSteps(40);
    EXPECT_EQ(HeapAllocations() - before, 0);

    // The loops did run in those steps: enemies in range were line-tested, the one behind the wall not.
    const Game::TankUnit& me = *vehicles[0].unit;
    EXPECT_TRUE(me.UnitsInSight.contains(2));
    EXPECT_FALSE(me.UnitsInSight.contains(3)) << "behind the wall";
    EXPECT_TRUE(me.UnitsInSight.contains(4)) << "allies are always in sight";
    EXPECT_FLOAT_EQ(me.GetToRoomObjDistance(4), 20.0f);
    EXPECT_TRUE(vehicles[1].unit->UnitsInSight.contains(1));
}

TEST_F(TankUnitAllocation, TablesRefilledAsVehiclesComeAndGoReuseTheirEntries) {
    // An enemy that keeps crossing the view range leaves and re-enters the sight table each pass; a room
    // object taken out of and put back into the room leaves and re-enters the distance table.
    const Vehicle a = MakeVehicle(Spec("A", 1, 1, 1).Range(15));
    const Vehicle b = MakeVehicle(Spec("B", 2, 2, 2).At({0, 0, 10}));
    Register(a);
    Register(b);
    long long stepAllocations = 0; // the room table's own entries are not the vehicles' to count
    for (int step = 0; step < 64; ++step) {
        b.root->transform()->SetPosition({0, 0, (step / 8) % 2 ? 30.0f : 10.0f});
        if (step % 8 == 4) Game::GlobalData::DeleteRoomObj(2);
        if (step % 8 == 0) Register(b);
        const long long before = HeapAllocations();
        RunFixedSteps(1);
        if (step >= 32) stepAllocations += HeapAllocations() - before;
    }
    EXPECT_EQ(stepAllocations, 0);
    EXPECT_FALSE(a.unit->UnitsInSight.contains(2)) << "out of range in the last passes";
}

} // namespace
