/*
 * Drives the navigation classes from Lua: building a mesh, walking an agent on it, querying it and
 * provoking errors. Most tests first run the same script, which makes a floor with a wall and
 * installs the mesh for all of NavMesh, so the fixture removes it after each test. The last test
 * needs no mesh and checks which agent and obstacle fields a prefab may set.
 */
#include "engine/assets/ObjectTree.h"
#include "engine/lua/LuaFixture.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshObstacle.h"
#include "engine/scene/GameObject.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A 20 m square floor with a wall across the middle that leaves a gap at its far end, built by a script.
const char* const kMesh = R"(
    local floor = NavMeshGeometry()
    floor:AddPlane(Vector3(0, 0, 0), 20, 20)
    floor:AddBox(Vector3(0, 1, -2), Vector3(1, 2, 16))
    local settings = NavMeshBuildSettings()
    settings.agentRadius = 0.4
    mesh = NavMeshData.Build(floor, settings)
    NavMesh.SetNavMeshData(mesh)
)";

class NavExportsTest : public LuaFixture {
protected:
    void TearDown() override {
        // Mesh data is held globally, and a mesh left behind would answer the queries of the next
        // test.
        Engine::NavMesh::RemoveAllNavMeshData();
        LuaFixture::TearDown();
    }
};

TEST_F(NavExportsTest, AScriptBuildsAMeshAndWalksAnAgentAroundAWall) {
    // The floor runs from -10 to 10 on x and z. The wall is 1 wide and 16 long around z = -2, so
    // it covers z from -10 to 6 and leaves an opening from 6 to 10, which the agent's radius of
    // 0.4 narrows further. Start and target lie at z = -6 on opposite sides, so the way round is
    // roughly 27 metres against 12 straight.
    Run(kMesh);
    EXPECT_GT(Number("return mesh.polygonCount"), 0);
    // Scripts find components; they do not add them.
    Engine::GameObject::Create("walker")->AddComponent<Engine::NavMeshAgent>();
    Run(R"(
        go = GameObject.Find('walker')
        agent = go:GetComponent(NavMeshAgent)
        agent.speed = 6
        warped = agent:Warp(Vector3(-6, 0, -6))
        planned = agent:SetDestination(Vector3(6, 0, -6))
    )");
    // No frame has run yet, so the warp and the planning must both be finished when their calls
    // return.
    EXPECT_TRUE(Bool("return warped and planned and agent.isOnNavMesh and agent.hasPath"));
    // Around the wall's far end: more than two corners, and longer than the straight 12 m.
    EXPECT_GT(Number("return #agent.path.corners"), 2);
    EXPECT_GT(Number("return agent.remainingDistance"), 12);
    EXPECT_EQ(Number("return agent.pathStatus"), Number("return NavMeshPathStatus.PathComplete"));

    int frames = 0;
    // The limit turns an agent that gets stuck into a failed test instead of an endless loop.
    while (!Bool("return agent.hasArrived") && frames < 1200) {
        player->RunFrame();
        ++frames;
    }
    ASSERT_TRUE(Bool("return agent.hasArrived")) << "after " << frames << " frames";
    EXPECT_LT(Number("return Vector3.Distance(go.transform.position, Vector3(6, 0, -6))"), 0.3);
    EXPECT_LT(Number("return agent.velocity.magnitude"), 0.5);

    // Stopped, the agent stays where it is.
    Run("agent:SetDestination(Vector3(-6, 0, -6)) agent:Stop() before = agent.nextPosition");
    player->RunFrames(30);
    EXPECT_TRUE(Bool("return agent.isStopped and Vector3.Distance(agent.nextPosition, before) < 1e-4"));
    // Resume picks up the same destination without another SetDestination. The earlier position is
    // a Lua global, so it is still there in this later script.
    Run("agent:Resume()");
    player->RunFrames(30);
    EXPECT_GT(Number("return Vector3.Distance(agent.nextPosition, before)"), 1);
}

// CalculatePath writes into the path it is given and returns a flag, while the other queries
// return the flag and the hit as two results.
TEST_F(NavExportsTest, QueriesFillTheirPathAndHandBackTheirHit) {
    Run(kMesh);
    // A case expected to be true joins its conditions with "and"; one expected to be false joins
    // the unwanted outcomes with "or", so a single one of them fails it.
    struct Case {
        const char* code;
        bool expected;
    };
    // The start at x = -60 is far off the floor, so the path is invalid. The point at height 9 is
    // farther than the search range of 2 from the floor, so the hit keeps an infinite distance.
    // The ray meets the wall's face at x = -0.5, moved out by the radius to about -0.9, within the
    // bounds of -1.5 and 0. From x = 8 the walkable edge is near 9.6, about 1.6 away and under the
    // limit of 2.
    const Case cases[] = {
        {"local path = NavMeshPath() local ok = NavMesh.CalculatePath(Vector3(-6, 0, 0), Vector3(6, 0, 0), "
         "NavMesh.AllAreas, path) return ok and path.status == NavMeshPathStatus.PathComplete and "
         "#path.corners > 2",
         true},
        // Corners count from 0: the first is the start, the last the target.
        {"local path = NavMeshPath() NavMesh.CalculatePath(Vector3(-6, 0, 0), Vector3(6, 0, 0), "
         "NavMesh.AllAreas, "
         "path) local c = path.corners return c[0].x < -5.5 and c[#c - 1].x > 5.5 and c.Count == #c",
         true},
        {"local path = NavMeshPath() local ok = NavMesh.CalculatePath(Vector3(-60, 0, 0), Vector3(6, 0, 0), "
         "NavMesh.AllAreas, path) return ok or path.status ~= NavMeshPathStatus.PathInvalid",
         false},
        {"local ok, hit = NavMesh.SamplePosition(Vector3(3, 1, 3), NavMeshHit(), 2, NavMesh.AllAreas) "
         "return ok and hit.hit and math.abs(hit.position.x - 3) < 0.1 and hit.position.y < 0.5",
         true},
        {"local ok, hit = NavMesh.SamplePosition(Vector3(3, 9, 3), NavMeshHit(), 2, NavMesh.AllAreas) "
         "return ok or hit.distance ~= math.huge",
         false},
        {"local ok, hit = NavMesh.Raycast(Vector3(-6, 0, -6), Vector3(6, 0, -6), NavMeshHit(), "
         "NavMesh.AllAreas) "
         "return ok and hit.position.x < 0 and hit.position.x > -1.5",
         true},
        {"local ok, hit = NavMesh.FindClosestEdge(Vector3(8, 0, 0), NavMeshHit(), NavMesh.AllAreas) "
         "return ok and hit.distance < 2",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Bool(c.code), c.expected);
    }
    // With the mesh gone, a query reports failure in its first result instead of raising an error.
    Run("NavMesh.RemoveAllNavMeshData()");
    EXPECT_FALSE(Bool("return NavMesh.SamplePosition(Vector3(3, 0, 3), NavMeshHit(), 2, NavMesh.AllAreas)"));
    EXPECT_TRUE(Bool("return NavMesh.navMeshData == nil"));
}

TEST_F(NavExportsTest, ErrorsNameTheMember) {
    Run(kMesh);
    Engine::GameObject::Create("a")->AddComponent<Engine::NavMeshAgent>();
    Engine::GameObject::Create("o")->AddComponent<Engine::NavMeshObstacle>();
    Run("agent = GameObject.Find('a'):GetComponent(NavMeshAgent) "
        "obstacle = GameObject.Find('o'):GetComponent(NavMeshObstacle)");
    struct Case {
        const char* code;
        const char* message;
    };
    // Negative values are refused on assignment, while the slope of 90 is refused when Build uses
    // the settings. The destination can't be assigned at all; scripts go through SetDestination.
    // Only part of each message is compared, enough to show that it names the member at fault.
    const Case cases[] = {
        {"agent.speed = -1", "speed"},
        {"obstacle.radius = -1", "radius"},
        {"NavMesh.CalculatePath(Vector3(0, 0, 0), Vector3(1, 0, 0), NavMesh.AllAreas, nil)",
         "path is absent"},
        {"local s = NavMeshBuildSettings() s.agentSlope = 90 NavMeshData.Build(NavMeshGeometry(), s)",
         "agentSlope"},
        {"agent.destination = Vector3(1, 0, 1)", "NavMeshAgent has no writable member destination"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string message = Error(c.code);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

// The values given are read back through the C++ getters. Whole numbers such as 6 are accepted for
// float fields, the shape is given by its enum name, and vectors are arrays in x, y, z order. A
// field that describes run-time state, such as isStopped, makes the whole build throw instead of
// being ignored.
TEST_F(NavExportsTest, PrefabsAuthorTheTuningFields) {
    Engine::AssetContext context;
    context.document = "nav.prefab";
    Engine::Ref<Engine::GameObject> prefab = Engine::ObjectTree::BuildPrefab(R"({
        "name": "Bot",
        "components": [
            { "type": "NavMeshAgent", "speed": 6, "acceleration": 12, "angularSpeed": 200, "stoppingDistance": 1.5,
              "autoBraking": false, "updatePosition": true, "updateRotation": false },
            { "type": "NavMeshObstacle", "shape": "Capsule", "center": [0, 1, 0], "size": [2, 2, 2],
              "radius": 0.75, "height": 3, "carvingMoveThreshold": 0.5 }
        ]
    })",
                                                                             context);
    ASSERT_TRUE(prefab);
    const auto* agent = prefab->GetComponent<Engine::NavMeshAgent>();
    ASSERT_NE(agent, nullptr);
    EXPECT_FLOAT_EQ(agent->speed(), 6);
    EXPECT_FLOAT_EQ(agent->acceleration(), 12);
    EXPECT_FLOAT_EQ(agent->angularSpeed(), 200);
    EXPECT_FLOAT_EQ(agent->stoppingDistance(), 1.5f);
    EXPECT_FALSE(agent->autoBraking());
    EXPECT_FALSE(agent->updateRotation());
    const auto* obstacle = prefab->GetComponent<Engine::NavMeshObstacle>();
    ASSERT_NE(obstacle, nullptr);
    EXPECT_EQ(obstacle->shape(), Engine::NavMeshObstacleShape::Capsule);
    EXPECT_FLOAT_EQ(obstacle->center().y, 1);
    EXPECT_FLOAT_EQ(obstacle->size().x, 2);
    EXPECT_FLOAT_EQ(obstacle->radius(), 0.75f);
    EXPECT_FLOAT_EQ(obstacle->height(), 3);
    EXPECT_FLOAT_EQ(obstacle->carvingMoveThreshold(), 0.5f);
    // Run-time state is not a load-time field.
    EXPECT_THROW(
        Engine::ObjectTree::BuildPrefab(
            R"({ "name": "Bad", "components": [ { "type": "NavMeshAgent", "isStopped": true } ] })", context),
        std::exception);
    // This comes last because agent and obstacle point to components of the prefab.
    Engine::Object::DestroyImmediate(prefab.get());
}

} // namespace
