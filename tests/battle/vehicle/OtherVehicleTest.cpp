// Other vehicles: the navigation agent, the blocking test of the gun's line and the measured inputs.
#include "TankUnitTestRig.h"
#include "TargetingTestFixture.h"
#include "battle/vehicle/ChassisBase.h"
#include "battle/vehicle/TankUnitOther.h"
#include "engine/lua/LuaVM.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshData.h"
#include "engine/nav/NavMeshGeometry.h"
#include "shell/LayerType.h"

#include <lua.hpp>

#include <cmath>

using namespace Game;
using Engine::GameObject;
using Engine::Vector3;

namespace {

using TankUnitTesting::StillChassis;

// A computer-driven vehicle at the origin facing +z, its gun base 2 m up, and an enemy 30 m ahead whose
// aimed point is 2 m above its origin, inside its 6 m tall box.
class OtherVehicleTest : public TargetingFixture {
protected:
    // Builds vehicle, turret and gun base as a parent chain and wires the references by hand. The
    // row loops call this again for a fresh scene, so everything a test relies on has to be
    // created here.
    void SetUp() override {
        TargetingFixture::SetUp();
        ai = Vehicle<TankUnitOther>("ai", {0, 0, 0}, 100, OWN_GROUP);
        ai->ControlType = TankControlType::MODE_AI;
        auto* yaw = GameObject::Create("turret");
        // Parenting with false keeps the local pose, so the position set next is measured from the
        // vehicle and the yaw node ends up 2 m above it.
        yaw->transform()->SetParent(ai->transform(), false);
        yaw->transform()->SetLocalPosition({0, GUN_HEIGHT, 0});
        auto* gun = GameObject::Create("gunbase");
        gun->transform()->SetParent(yaw->transform(), false);
        turret = yaw->AddComponent<TurretBase>();
        turret->Tank = Engine::Ref<TankUnit>(ai);
        turret->Turret = Engine::Ref<Engine::Transform>(yaw->transform());
        turret->Gunbase = Engine::Ref<Engine::Transform>(gun->transform());
        // Every layer takes part, so a wall or an ally can stop the line whatever layer it is on.
        turret->SightBlockLayerMask = Engine::Physics::AllLayers;
        ai->Turret = Engine::Ref<TurretBase>(turret);
        chassis = GameObject::Create("chassis")->AddComponent<StillChassis>();
        // The chassis sits on its own object, but its hull is the vehicle's transform, so moving
        // the vehicle moves the hull too.
        chassis->Hull = Engine::Ref<Engine::Transform>(ai->transform());
        ai->Chassis = Engine::Ref<ChassisBase>(chassis);

        enemy = Vehicle("enemy", {0, 0, 30}, 200, ENEMY_GROUP, {3, 6, 4});
        // The same 2 m as the gun's height, so the line to the enemy runs level along +z.
        enemy->AimedPositionYOffset = 2.0f;
    }
    // Navigation data is registered globally rather than owned by the scene, so it is removed
    // before the base class takes the scene down.
    void TearDown() override {
        Engine::NavMesh::RemoveAllNavMeshData();
        TargetingFixture::TearDown();
    }
    // A 60 m square floor for the agent.
    GameObject* Agent() {
        Engine::NavMeshGeometry floor;
        floor.AddPlane({0, 0, 0}, 60, 60);
        // The mesh is registered before the agent component is added, so there is a floor for it
        // from the start.
        Engine::NavMesh::SetNavMeshData(Engine::NavMeshData::Build(floor));
        GameObject* go = GameObject::Create("agent");
        go->AddComponent<Engine::NavMeshAgent>();
        return go;
    }
    struct Inputs {
        float toAgentAngle, toAttackTargetYAngle, axisY, toAgent2D, toAgent3D, attackDistance, moveDistance;
        bool blocked, blockedByStatic;
    };
    // Zeroes the struct first, so an output that GetInputs left unwritten would read 0 and differ
    // from the defaults of 1 and -1.
    Inputs Read() {
        Inputs i{};
        ai->GetInputs(i.toAgentAngle, i.toAttackTargetYAngle, i.axisY, i.toAgent2D, i.toAgent3D,
                      i.attackDistance, i.moveDistance, i.blocked, i.blockedByStatic);
        return i;
    }

    // Plain pointers into the current scene: TearDown invalidates them and SetUp assigns new ones,
    // so a test must not keep its own copies across a row's restart.
    TankUnitOther* ai = nullptr;
    TurretBase* turret = nullptr;
    ChassisBase* chassis = nullptr;
    TankUnit* enemy = nullptr;
};

TEST_F(OtherVehicleTest, TheGunsLineIsBlockedByAnAllyAWallOrNothing) {
    // The ally rows use this as a layer index, so a negative value ends the test before SetLayer
    // receives it.
    ASSERT_GE(LayerType::GroupVehicle, 0);
    enum class Between { Nothing, Ally, Wall, AllyAndWall, GunAway, NoTarget };
    // An ally alone blocks without the static flag. With an ally at 15 m and a wall at 20 m both
    // flags are expected, so the check has to look beyond the first thing it meets.
    const struct {
        const char* name;
        Between between;
        bool blocked, byStatic;
    } rows[] = {
        {"nothing between: free", Between::Nothing, false, false},
        {"an ally between", Between::Ally, true, false},
        {"a wall between", Between::Wall, true, true},
        {"an ally and a wall", Between::AllyAndWall, true, true},
        {"the gun points away: the line ends short", Between::GunAway, true, true},
        {"no attack target", Between::NoTarget, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The framework has already called SetUp once, so each row closes the scene that is open
        // and starts another. The last row's scene is left for the framework's own TearDown.
        TearDown(); // a fresh scene per row
        SetUp();
        if (row.between == Between::Ally || row.between == Between::AllyAndWall) {
            TankUnit* ally = Vehicle("ally", {0, 0, 15}, 101, OWN_GROUP, {2, 6, 2});
            ally->gameObject()->SetLayer(LayerType::GroupVehicle);
        }
        if (row.between == Between::Wall || row.between == Between::AllyAndWall) Wall({0, 0, 20}, {6, 6, 1});
        // A quarter turn about y points the gun along +x instead of +z, so its line never reaches
        // the enemy and counts as blocked by something static.
        if (row.between == Between::GunAway) turret->Gunbase->SetLocalEulerAngles({0, 90, 0});
        if (row.between != Between::NoTarget) ai->AISetAttackTarget(enemy->gameObject());
        // Settle comes after all placing and before the check, so the line is tested against the
        // row's final layout.
        Settle();
        ai->CheckAttackTargetBlocked();
        EXPECT_EQ(ai->AttackTargetBlocked, row.blocked);
        EXPECT_EQ(ai->AttackTargetBlockedByStatic, row.byStatic);
    }
}

TEST_F(OtherVehicleTest, OnlyAComputerDrivenVehicleTestsEachFixedStepEvenDestroyed) {
    const struct {
        const char* name;
        std::int32_t controlType, state;
        bool tested;
    } rows[] = {
        {"computer-driven", TankControlType::MODE_AI, TankStateType::ALIVE, true},
        {"computer-driven and destroyed", TankControlType::MODE_AI, TankStateType::DESTROY, true},
        {"remote player", TankControlType::MODE_NET, TankStateType::ALIVE, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown(); // a fresh scene per row
        SetUp();
        // Replaces the computer-driven mode that SetUp chose; the remote player row depends on
        // this.
        ai->ControlType = row.controlType;
        ai->State = row.state;
        // No attack target: a test leaves both flags set.
        player->RunFrames(2);
        // The flags show whether the check ran at all: the new vehicle starts with both down, and
        // a check without a target raises both. For the remote player they stay down.
        EXPECT_EQ(ai->AttackTargetBlocked, row.tested);
        EXPECT_EQ(ai->AttackTargetBlockedByStatic, row.tested);
    }
}

TEST_F(OtherVehicleTest, InputsWithoutTargetsAreTheDefaultsAndTheStoredFlags) {
    // The two flags get different values on purpose. A fresh check without a target would raise
    // both, so reading back true and false proves that GetInputs only reports what is stored.
    ai->AttackTargetBlocked = true;
    ai->AttackTargetBlockedByStatic = false;
    const Inputs i = Read();
    EXPECT_EQ(i.toAgentAngle, 1.0f);
    EXPECT_EQ(i.toAttackTargetYAngle, 0.0f);
    EXPECT_EQ(i.axisY, 0.0f);
    // A real distance cannot be negative, so -1 marks a missing agent or target.
    EXPECT_EQ(i.toAgent2D, -1.0f);
    EXPECT_EQ(i.toAgent3D, -1.0f);
    EXPECT_EQ(i.attackDistance, -1.0f);
    EXPECT_EQ(i.moveDistance, -1.0f);
    EXPECT_TRUE(i.blocked);
    EXPECT_FALSE(i.blockedByStatic);
}

TEST_F(OtherVehicleTest, TheAttackTargetsElevationAndDistance) {
    // The angle is taken from the gun base, 2 m up, to the aimed point, 2 m above the enemy's
    // origin, so the two offsets cancel. For an enemy at (0, -10, 10) the aimed point is (0, -8,
    // 10): 10 m down and 10 m ahead of the gun, which is 45 degrees. The row above the gun gives
    // 45 as well, since the sign is dropped.
    const struct {
        const char* name;
        Vector3 enemyAt;
        float elevation;
    } rows[] = {
        {"gun base straight above the aimed point", {0, -10, 0}, 90.0f},
        {"10 m away and 10 m below the gun", {0, -10, 10}, 45.0f},
        {"level with the gun, unsigned", {0, 0, 30}, 0.0f},
        {"10 m away and 10 m above the gun", {0, 10, 10}, 45.0f},
    };
    ai->AISetAttackTarget(enemy->gameObject());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        enemy->transform()->SetPosition(row.enemyAt);
        const Vector3 aimed = row.enemyAt + Vector3(0, 2, 0);
        const Inputs i = Read();
        EXPECT_NEAR(i.toAttackTargetYAngle, row.elevation, 1e-3f);
        // The distance starts at the vehicle's origin, not at the gun. In the second row that is
        // the root of 8² + 10², about 12.81, where the gun would give 14.14.
        EXPECT_NEAR(i.attackDistance, Vector3::Distance(Vector3::zero, aimed), 1e-4f);
        // The flat positions keep x and z and drop the height.
        EXPECT_EQ(ai->target2DPos, Engine::Vector2(aimed.x, aimed.z));
        EXPECT_EQ(ai->tankGun2DPos, Engine::Vector2(0, 0));
    }
    std::int32_t objId = 0;
    Vector3 point;
    ai->GetLOSAimPosition(objId, point);
    EXPECT_EQ(objId, 200);
    EXPECT_EQ(point, enemy->GetAimedPoint());
    EXPECT_TRUE(ai->HasAimedTarget());

    // An object without a vehicle: a target to head for, but nothing to aim at.
    GameObject* rock = GameObject::Create("rock");
    // The object has no TankUnit, so the unit reference becomes null while the target itself is
    // kept.
    ai->AISetAttackTarget(rock);
    EXPECT_EQ(ai->AttackTargetUnit, nullptr);
    EXPECT_TRUE(ai->HasAimedTarget());
    ai->GetLOSAimPosition(objId, point);
    // Both variables still hold the enemy's id and point from the earlier call, so 0 and the zero
    // vector show that the method writes its outputs even with nothing to aim at.
    EXPECT_EQ(objId, 0);
    EXPECT_EQ(point, Vector3::zero);
    ai->AISetAttackTarget(nullptr);
    EXPECT_FALSE(ai->HasAimedTarget());
}

TEST_F(OtherVehicleTest, TheNextPathPointsBearingAndDistances) {
    GameObject* agentObject = Agent();
    ai->SetNavMeshAgent(agentObject);
    auto* agent = agentObject->GetComponent<Engine::NavMeshAgent>();
    ASSERT_EQ(ai->NavMeshAgent.get(), agent);
    GameObject* target = GameObject::Create("goal");
    target->transform()->SetPosition({0, 0, 20});
    // The goal stays 20 m from the vehicle in every row, so moveDistance must not change as the
    // agent is moved about.
    ai->AISetMoveTarget(target);
    // The angle is unsigned, and axisY tells the side: positive to the right, negative to the
    // left, 0 both ahead and behind. In the last row the point is 10 m away, so axisY is -8.72069
    // / 10 = -0.87207, the sine of the full 60.7 degrees, while the angle itself is cut to 60.
    const struct {
        const char* name;
        Vector3 next;
        float angle, axisY;
    } rows[] = {
        {"straight ahead", {0, 0, 10}, 0.0f, 0.0f},
        {"straight behind", {0, 0, -10}, 180.0f, 0.0f},
        {"to the right", {10, 0, 0}, 90.0f, 1.0f},
        {"60.7 degrees to the left, rounded down", {-8.72069f, 0, 4.89382f}, 60.0f, -0.87207f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(agent->Warp(row.next));
        // The expected distances use the position the agent reports after the warp, because the
        // mesh may place it slightly off the requested point.
        const Vector3 n = agent->nextPosition();
        const Inputs i = Read();
        EXPECT_EQ(i.toAgentAngle, row.angle);
        EXPECT_NEAR(i.axisY, row.axisY, 1e-4f);
        // The 2D distance ignores height; the 3D one below includes it.
        EXPECT_NEAR(i.toAgent2D, std::hypot(n.x, n.z), 1e-4f);
        EXPECT_NEAR(i.toAgent3D, n.magnitude(), 1e-4f);
        EXPECT_NEAR(i.moveDistance, 20.0f, 1e-4f);
    }
}

TEST_F(OtherVehicleTest, AMoveTargetReleasesTheAgentAndClearingOrPlacingStopsIt) {
    GameObject* agentObject = Agent();
    auto* agent = agentObject->GetComponent<Engine::NavMeshAgent>();
    ai->SetNavMeshAgent(agentObject);
    // Away from the origin, where the agent was created, so the check below can tell that the
    // agent was brought to the vehicle.
    ai->transform()->SetPosition({5, 0, 5});
    GameObject* target = GameObject::Create("goal");
    target->transform()->SetPosition({-10, 0, 20});

    ai->AISetMoveTarget(target);
    EXPECT_FALSE(agent->isStopped());
    EXPECT_TRUE(agent->hasPath());
    EXPECT_NEAR(Vector3::Distance(agent->nextPosition(), {5, 0, 5}), 0.0f, 0.2f) << "placed at the vehicle";
    // The 0.2 m tolerance leaves room for the mesh to shift a requested point a little.
    EXPECT_NEAR(Vector3::Distance(agent->destination(), {-10, 0, 20}), 0.0f, 0.2f);

    player->RunFrames(30); // the agent walks away from the vehicle
    // Gas and steering are set to non-zero values first; otherwise the zeros checked after the
    // stop would prove nothing.
    chassis->SetInput(1.0f, 0.5f);
    // Clearing the target has to do four things together: stop the agent, drop its path, return it
    // to the vehicle and zero the chassis input.
    ai->AISetMoveTarget(nullptr);
    EXPECT_TRUE(agent->isStopped());
    EXPECT_FALSE(agent->hasPath());
    EXPECT_NEAR(Vector3::Distance(agent->nextPosition(), {5, 0, 5}), 0.0f, 0.2f) << "pulled back";
    EXPECT_EQ(chassis->Gas, 0.0f);
    EXPECT_EQ(chassis->Steer, 0.0f);

    ai->AISetMoveTarget(target);
    player->RunFrames(30);
    chassis->SetInput(1.0f, 0.5f);
    // The first three arguments are the new position. The agent must follow the vehicle there, or
    // a later path would begin at the old place.
    ai->SetStandPoint(-5, 0, -5, 0, 90, 0, 0, 0, 0);
    EXPECT_TRUE(agent->isStopped());
    EXPECT_NEAR(Vector3::Distance(agent->nextPosition(), {-5, 0, -5}), 0.0f, 0.2f);
    EXPECT_EQ(chassis->Gas, 0.0f);
    EXPECT_EQ(ai->MoveTarget.get(), target) << "placing stops the vehicle but keeps its target";

    // A disabled agent is left alone; the vehicle still stops.
    ai->AIStartMove(true);
    // Recorded while the agent is enabled and released, so the checks below can show that neither
    // stopping nor starting touches it once disabled.
    const Vector3 at = agent->nextPosition();
    agent->SetEnabled(false);
    chassis->SetInput(1.0f, 0.5f);
    ai->AIStopMove(true);
    // Still released from the start above: the stop skipped the disabled agent but did zero the
    // chassis.
    EXPECT_FALSE(agent->isStopped());
    EXPECT_EQ(agent->nextPosition(), at);
    EXPECT_EQ(chassis->Gas, 0.0f);
    ai->AIStartMove(true);
    EXPECT_EQ(agent->nextPosition(), at);

    // Without any agent the operations only stop the vehicle.
    ai->SetNavMeshAgent(nullptr);
    chassis->SetInput(1.0f, 0.5f);
    ai->AISetMoveTarget(nullptr);
    EXPECT_EQ(chassis->Gas, 0.0f);
    // Setting a target without an agent must be harmless; the bearing then stays at its default of
    // 1.
    ai->AISetMoveTarget(target);
    EXPECT_EQ(Read().toAgentAngle, 1.0f) << "no path to measure";
}

TEST_F(OtherVehicleTest, ScriptsGetTheInputsInOrderAndTheHitBufferInPlace) {
    Engine::Lua::VM vm;
    // Packing the call into a table lets #r count the results, so nine outputs must arrive in
    // declaration order. The script finds both vehicles by the names given in SetUp.
    vm.Run("ai = GameObject.Find('ai'):GetComponent(TankUnitOther) "
           "ai:AISetAttackTarget(GameObject.Find('enemy')) "
           "ai:CheckAttackTargetBlocked() "
           "local r = { ai:GetInputs() } "
           "inputs = #r .. ':' .. table.concat({ tostring(r[1]), tostring(r[2]), tostring(r[4]), "
           "  string.format('%.2f', r[6]), tostring(r[7]), tostring(r[8]), tostring(r[9]) }, ',') "
           "hits = ai.TargetTestRayHits.Length .. ':' .. tostring(ai.TargetTestRayHits[0].collider ~= nil)",
           "test");
    vm.Run("return inputs, hits", "test", 2);
    lua_State* L = vm.state();
    // 30.07 is the distance from the vehicle's origin to the aimed point, the root of 30² + 2².
    // The -1 values stand for the absent agent and move target.
    EXPECT_STREQ(lua_tostring(L, -2), "9:1,0,-1,30.07,-1,false,false");
    // The buffer has five slots, and the first holds a collider after the check, so the script
    // sees the vehicle's own hits.
    EXPECT_STREQ(lua_tostring(L, -1), "5:true");
    lua_pop(L, 2);
}

} // namespace
