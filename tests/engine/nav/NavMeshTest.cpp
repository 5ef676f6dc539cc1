#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshObstacle.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "support/PlayerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

using namespace Engine;

namespace {

// A 30 x 30 m floor at y = 0, and optionally a wall 12 m wide, 1 m deep and 2 m high across z = 0.
std::shared_ptr<NavMeshData> Floor(bool wall) {
    NavMeshGeometry geometry;
    geometry.AddPlane(Vector3(0, 0, 0), 30, 30);
    if (wall) geometry.AddBox(Vector3(0, 1, 0), Vector3(12, 2, 1));
    return NavMeshData::Build(geometry);
}

// Whether a point is closer than `margin` to the wall's footprint (|x| <= 6, |z| <= 0.5), or inside it.
bool InWall(const Vector3& p, float margin) {
    const float dx = std::max(std::fabs(p.x) - 6.0f, 0.0f), dz = std::max(std::fabs(p.z) - 0.5f, 0.0f);
    return (dx == 0 && dz == 0) || std::sqrt(dx * dx + dz * dz) < margin;
}

// Horizontally near `expected`, and on the floor (surfaces come out up to a voxel high).
::testing::AssertionResult StandsAt(const Vector3& actual, const Vector3& expected) {
    if (Vector3::Distance(Vector3(actual.x, 0, actual.z), Vector3(expected.x, 0, expected.z)) < 0.02f &&
        std::fabs(actual.y - expected.y) < 0.2f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.ToString() << " is not at " << expected.ToString();
}

// The first point along the corners that lies in the wall, as text, or empty.
std::string CrossesWall(const std::vector<Vector3>& corners, float margin) {
    for (std::size_t i = 1; i < corners.size(); ++i)
        for (int k = 0; k <= 50; ++k) {
            const Vector3 p = Vector3::Lerp(corners[i - 1], corners[i], k / 50.0f);
            if (InWall(p, margin)) return p.ToString();
        }
    return "";
}

float Length(const std::vector<Vector3>& corners) {
    float length = 0;
    for (std::size_t i = 1; i < corners.size(); ++i)
        length += Vector3::Distance(corners[i - 1], corners[i]);
    return length;
}

class NavMeshTest : public PlayerFixture {
protected:
    void TearDown() override {
        NavMesh::RemoveAllNavMeshData();
        PlayerFixture::TearDown();
    }
    NavMeshAgent* Agent(const Vector3& at) {
        GameObject* go = GameObject::Create("agent");
        go->transform()->SetPosition(at);
        return go->AddComponent<NavMeshAgent>();
    }
    // Runs frames until the agent arrives (at most `seconds`), failing when it ever comes within `wallMargin`
    // of the wall (no check for a negative margin).
    void Walk(NavMeshAgent* agent, float seconds, float wallMargin) {
        for (int frame = 0; frame < static_cast<int>(seconds * 60) && !agent->hasArrived(); ++frame) {
            player->RunFrame();
            ASSERT_FALSE(wallMargin >= 0 && InWall(agent->transform()->position(), wallMargin))
                << "frame " << frame << " at " << agent->transform()->position().ToString();
        }
    }
};

TEST_F(NavMeshTest, PathsGoAroundStaticGeometryAndKeepTheAgentRadius) {
    NavMesh::SetNavMeshData(Floor(true));
    ASSERT_GT(NavMesh::navMeshData()->polygonCount(), 0);
    NavMeshPath path;
    ASSERT_TRUE(NavMesh::CalculatePath(Vector3(0, 0, -5), Vector3(0, 0, 5), NavMesh::AllAreas, path));
    EXPECT_EQ(path.status(), NavMeshPathStatus::PathComplete);
    ASSERT_GE(path.corners().size(), 3u);
    EXPECT_LT(Vector3::Distance(path.corners().front(), Vector3(0, 0, -5)), 0.1f);
    EXPECT_LT(Vector3::Distance(path.corners().back(), Vector3(0, 0, 5)), 0.1f);
    // Round an end of the wall: at least the way via (±6.5, ±1).
    EXPECT_GT(Length(path.corners()), 2 * std::sqrt(6.5f * 6.5f + 4.5f * 4.5f) - 0.5f);
    EXPECT_EQ(CrossesWall(path.corners(), 0.3f), ""); // the radius is 0.5; voxels cost a little of it

    Vector3 buffer[2];
    EXPECT_EQ(path.GetCornersNonAlloc(buffer, 2), 2);
    EXPECT_EQ(buffer[0], path.corners()[0]);
    // No mesh for the area mask: nothing.
    EXPECT_FALSE(NavMesh::CalculatePath(Vector3(0, 0, -5), Vector3(0, 0, 5), 0, path));
    EXPECT_EQ(path.status(), NavMeshPathStatus::PathInvalid);
    EXPECT_TRUE(path.corners().empty());
}

TEST_F(NavMeshTest, QueriesOnTheMesh) {
    NavMeshGeometry geometry;
    geometry.AddPlane(Vector3(0, 0, 0), 30, 30);
    geometry.AddBox(Vector3(0, 1, 0), Vector3(12, 2, 1));
    geometry.AddBox(Vector3(40, 2, 0), Vector3(6, 1, 6)); // an island 2.5 m up, out of reach
    NavMesh::SetNavMeshData(NavMeshData::Build(geometry));

    NavMeshHit hit;
    EXPECT_TRUE(NavMesh::SamplePosition(Vector3(3, 1, 8), hit, 2, NavMesh::AllAreas));
    EXPECT_TRUE(hit.hit);
    EXPECT_NEAR(hit.position.y, 0, 0.2f);
    EXPECT_NEAR(hit.position.x, 3, 0.01f);
    EXPECT_NEAR(hit.distance, 1, 0.2f);
    EXPECT_FALSE(NavMesh::SamplePosition(Vector3(3, 5, 8), hit, 2, NavMesh::AllAreas));
    EXPECT_FALSE(hit.hit);

    // Towards the wall: stopped half a metre (the radius) before its face.
    EXPECT_TRUE(NavMesh::Raycast(Vector3(0, 0, -5), Vector3(0, 0, 5), hit, NavMesh::AllAreas));
    EXPECT_NEAR(hit.position.z, -1.0f, 0.25f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 0.01f);
    EXPECT_FALSE(NavMesh::Raycast(Vector3(-8, 0, -5), Vector3(-8, 0, 5), hit, NavMesh::AllAreas));
    EXPECT_NEAR(hit.position.z, 5, 1e-4f);

    EXPECT_TRUE(NavMesh::FindClosestEdge(Vector3(0, 0, -3), hit, NavMesh::AllAreas));
    EXPECT_NEAR(hit.distance, 2.0f, 0.25f); // the wall's face less the radius

    // The island cannot be reached: the path ends at the nearest reachable point.
    NavMeshPath path;
    ASSERT_TRUE(NavMesh::CalculatePath(Vector3(0, 0, -5), Vector3(40, 2.5f, 0), NavMesh::AllAreas, path));
    EXPECT_EQ(path.status(), NavMeshPathStatus::PathPartial);
    EXPECT_LT(path.corners().back().x, 15.1f);

    NavMesh::RemoveAllNavMeshData();
    EXPECT_FALSE(NavMesh::SamplePosition(Vector3(3, 0, 8), hit, 2, NavMesh::AllAreas));
    EXPECT_FALSE(NavMesh::CalculatePath(Vector3(0, 0, -5), Vector3(0, 0, 5), NavMesh::AllAreas, path));
}

TEST_F(NavMeshTest, AgentWalksAroundAnObstacleToItsDestination) {
    NavMesh::SetNavMeshData(Floor(false));
    GameObject* wall = GameObject::Create("wall");
    wall->transform()->SetPosition(Vector3(0, 1, 0));
    auto* obstacle = wall->AddComponent<NavMeshObstacle>();
    obstacle->SetSize(Vector3(12, 2, 1));

    NavMeshAgent* agent = Agent(Vector3(0, 0, -5));
    ASSERT_TRUE(agent->isOnNavMesh());
    ASSERT_TRUE(agent->SetDestination(Vector3(0, 0, 5)));
    EXPECT_TRUE(agent->hasPath());
    EXPECT_EQ(agent->pathStatus(), NavMeshPathStatus::PathComplete);
    EXPECT_GT(agent->remainingDistance(), 15);

    Walk(agent, 20, 0.2f);
    EXPECT_TRUE(agent->hasArrived());
    EXPECT_FALSE(agent->hasPath());
    EXPECT_TRUE(StandsAt(agent->transform()->position(), Vector3(0, 0, 5)));
    EXPECT_EQ(agent->nextPosition(), agent->transform()->position());
    EXPECT_EQ(agent->velocity(), Vector3::zero);
    // It turned to face its way, which ended heading up +z from the wall's end.
    EXPECT_GT(agent->transform()->forward().z, 0.2f);
}

TEST_F(NavMeshTest, AnObstacleAppearingOnTheWayIsWalkedAround) {
    NavMesh::SetNavMeshData(Floor(false));
    NavMeshAgent* agent = Agent(Vector3(0, 0, -5));
    ASSERT_TRUE(agent->SetDestination(Vector3(0, 0, 5)));
    EXPECT_NEAR(agent->remainingDistance(), 10, 0.1f);
    player->RunFrames(30); // half a second: about a metre on the straight way
    const float walked = 10 - agent->remainingDistance();
    EXPECT_GT(walked, 0.5f);

    GameObject* wall = GameObject::Create("wall");
    wall->transform()->SetPosition(Vector3(0, 1, 0));
    wall->AddComponent<NavMeshObstacle>()->SetSize(Vector3(12, 2, 1));
    player->RunFrame();
    EXPECT_GT(agent->remainingDistance(), 14); // planned around it
    Walk(agent, 20, 0.2f);
    EXPECT_TRUE(agent->hasArrived());

    // Gone again: straight back.
    wall->SetActive(false);
    ASSERT_TRUE(agent->SetDestination(Vector3(0, 0, -5)));
    player->RunFrame();
    EXPECT_NEAR(agent->remainingDistance(), 10, 0.2f);
}

TEST_F(NavMeshTest, AnObstacleRebuildsOnlyTheTilesUnderIt) {
    NavMeshGeometry geometry;
    geometry.AddPlane(Vector3::zero, 60, 60);
    NavMeshBuildSettings settings;
    settings.tileSize = 32; // 5.3 m tiles
    NavMesh::SetNavMeshData(NavMeshData::Build(geometry, settings));
    NavMeshData& mesh = *NavMesh::navMeshData();
    ASSERT_GE(mesh.tileCount(), 100);
    EXPECT_EQ(mesh.tilesBuilt(), mesh.tileCount());

    NavMeshPath path;
    const auto length = [&] {
        EXPECT_TRUE(NavMesh::CalculatePath(Vector3(-10, 0, 0), Vector3(10, 0, 0), NavMesh::AllAreas, path));
        EXPECT_EQ(path.status(), NavMeshPathStatus::PathComplete);
        return Length(path.corners());
    };
    EXPECT_NEAR(length(), 20, 0.1f);

    GameObject* post = GameObject::Create("post");
    auto* obstacle = post->AddComponent<NavMeshObstacle>();
    obstacle->SetShape(NavMeshObstacleShape::Capsule);
    obstacle->SetRadius(1);
    const std::uint32_t version = mesh.version();
    int built = mesh.tilesBuilt();
    EXPECT_GT(length(), 20.2f); // around the post
    EXPECT_NE(mesh.version(), version);
    EXPECT_LE(mesh.tilesBuilt() - built, 4); // the post sits where four tiles meet, or in fewer

    // Moved by less than the threshold: nothing to rebuild.
    built = mesh.tilesBuilt();
    post->transform()->SetPosition(Vector3(0.05f, 0, 0));
    player->RunFrame();
    length();
    EXPECT_EQ(mesh.tilesBuilt(), built);
    // Moved away: the tiles of both places are rebuilt, and the way is straight again.
    post->transform()->SetPosition(Vector3(0, 0, 20));
    player->RunFrame();
    EXPECT_NEAR(length(), 20, 0.1f);
    EXPECT_LE(mesh.tilesBuilt() - built, 8);
}

TEST_F(NavMeshTest, ObstaclesCutTheirTurnedAndScaledShape) {
    NavMesh::SetNavMeshData(Floor(false));
    struct Case {
        const char* name;
        NavMeshObstacleShape shape;
        Vector3 size, scale;
        float turn, radius;
        float minLength, maxLength; // of the way from (-5, 0, 0) to (5, 0, 0)
    };
    const Case cases[] = {
        // A 12 m wall turned to run along z, across the way: around one of its ends at z = ±6.5.
        {"turned box", NavMeshObstacleShape::Box, Vector3(12, 2, 1), Vector3::one, 90, 0, 16, 20},
        {"scaled box", NavMeshObstacleShape::Box, Vector3(1, 2, 1), Vector3(12, 1, 1), 90, 0, 16, 20},
        // The same box unscaled: a 1 m block, a small step aside.
        {"small box", NavMeshObstacleShape::Box, Vector3(1, 2, 1), Vector3::one, 90, 0, 10.05f, 11},
        // A post of radius 2 (1 scaled by 2) plus the agent's 0.5 (unscaled it would be about 10.5 long).
        {"scaled capsule", NavMeshObstacleShape::Capsule, Vector3::one, Vector3(2, 1, 2), 0, 1, 11, 12.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* go = GameObject::Create("obstacle");
        go->transform()->SetLocalScale(c.scale);
        go->transform()->SetRotation(Quaternion::Euler(0, c.turn, 0));
        auto* obstacle = go->AddComponent<NavMeshObstacle>();
        obstacle->SetShape(c.shape);
        obstacle->SetSize(c.size);
        obstacle->SetRadius(c.radius);
        NavMeshPath path;
        ASSERT_TRUE(NavMesh::CalculatePath(Vector3(-5, 0, 0), Vector3(5, 0, 0), NavMesh::AllAreas, path));
        EXPECT_EQ(path.status(), NavMeshPathStatus::PathComplete);
        const float length = Length(path.corners());
        EXPECT_GE(length, c.minLength);
        EXPECT_LE(length, c.maxLength);
        Object::DestroyImmediate(go);
    }
}

TEST_F(NavMeshTest, AgentSpeedsUpBrakesStopsAndResumes) {
    NavMesh::SetNavMeshData(Floor(false));
    NavMeshAgent* agent = Agent(Vector3(-10, 0, 0));
    agent->SetSpeed(4);
    agent->SetAcceleration(8);
    ASSERT_TRUE(agent->SetDestination(Vector3(10, 0, 0)));
    player->RunFrame();
    EXPECT_NEAR(agent->velocity().magnitude(), 8.0f / 60.0f, 1e-3f);
    EXPECT_GT(agent->velocity().x, 0);
    player->RunFrames(60);
    EXPECT_NEAR(agent->velocity().magnitude(), 4.0f, 1e-3f); // capped at speed after half a second

    agent->Stop();
    const Vector3 stoppedAt = agent->transform()->position();
    player->RunFrames(10);
    EXPECT_EQ(agent->transform()->position(), stoppedAt);
    EXPECT_TRUE(agent->hasPath());
    agent->Resume();
    player->RunFrames(5);
    EXPECT_GT(agent->transform()->position().x, stoppedAt.x);

    // Braking to a standstill at the end, never past it.
    float previousSpeed = 1e9f, previousX = -1e9f;
    bool braked = false;
    for (int frame = 0; frame < 600 && !agent->hasArrived(); ++frame) {
        player->RunFrame();
        const float x = agent->transform()->position().x;
        ASSERT_LE(x, 10.0f + 1e-4f);
        ASSERT_GE(x, previousX);
        const float speedNow = agent->velocity().magnitude();
        braked = braked || speedNow < previousSpeed - 1e-3f;
        previousSpeed = speedNow;
        previousX = x;
    }
    EXPECT_TRUE(agent->hasArrived());
    EXPECT_TRUE(braked);
    EXPECT_NEAR(agent->transform()->position().x, 10, 1e-3f);

    // A stopping distance ends the walk short of the destination.
    agent->SetStoppingDistance(2);
    ASSERT_TRUE(agent->SetDestination(Vector3(0, 0, 0)));
    Walk(agent, 10, -1);
    EXPECT_NEAR(agent->transform()->position().x, 2, 0.01f);
}

TEST_F(NavMeshTest, WarpResetAndAgentsWithoutAMesh) {
    NavMeshAgent* agent = Agent(Vector3(0, 0, 0));
    EXPECT_FALSE(agent->isOnNavMesh());
    EXPECT_FALSE(agent->SetDestination(Vector3(5, 0, 5)));
    EXPECT_FALSE(agent->Warp(Vector3(1, 0, 1)));
    player->RunFrame();
    EXPECT_EQ(agent->transform()->position(), Vector3(0, 0, 0));

    // A mesh set later: the agent stands on it from its next update.
    NavMesh::SetNavMeshData(Floor(true));
    player->RunFrame();
    EXPECT_TRUE(agent->isOnNavMesh());
    EXPECT_TRUE(agent->Warp(Vector3(4, 0.5f, -8)));
    EXPECT_NEAR(agent->transform()->position().x, 4, 1e-3f);
    EXPECT_NEAR(agent->transform()->position().y, 0, 0.2f);
    EXPECT_FALSE(agent->Warp(Vector3(100, 0, 100))); // nowhere near the mesh: stays
    EXPECT_NEAR(agent->transform()->position().x, 4, 1e-3f);

    ASSERT_TRUE(agent->SetDestination(Vector3(4, 0, -2)));
    player->RunFrames(10);
    agent->ResetPath();
    EXPECT_FALSE(agent->hasPath());
    EXPECT_EQ(agent->remainingDistance(), 0);
    const Vector3 at = agent->transform()->position();
    player->RunFrames(10);
    EXPECT_EQ(agent->transform()->position(), at);

    EXPECT_THROW(agent->SetSpeed(-1), std::invalid_argument);
    EXPECT_THROW(agent->SetStoppingDistance(NAN), std::invalid_argument);
}

TEST_F(NavMeshTest, BuildSettingsAndGeometryAreChecked) {
    struct Case {
        const char* field;
        NavMeshBuildSettings settings;
    };
    NavMeshBuildSettings base;
    Case cases[] = {{"agentRadius", base}, {"agentHeight", base}, {"agentClimb", base},
                    {"agentSlope", base},  {"voxelSize", base},   {"minRegionArea", base},
                    {"tileSize", base}};
    cases[0].settings.agentRadius = -1;
    cases[1].settings.agentHeight = 0;
    cases[2].settings.agentClimb = -0.1f;
    cases[3].settings.agentSlope = 90;
    cases[4].settings.voxelSize = -0.2f;
    cases[5].settings.minRegionArea = NAN;
    cases[6].settings.tileSize = 8;
    NavMeshGeometry geometry;
    geometry.AddPlane(Vector3::zero, 10, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        try {
            NavMeshData::Build(geometry, c.settings);
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.field), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(geometry.AddTriangles({Vector3::zero}, {0, 0}), std::invalid_argument);
    EXPECT_THROW(geometry.AddTriangles({Vector3::zero}, {0, 0, 1}), std::invalid_argument);
    EXPECT_THROW(geometry.AddBox(Vector3::zero, Vector3(1, 0, 1)), std::invalid_argument);

    // Nothing walkable (a wall only, and a floor facing down): an empty mesh.
    NavMeshGeometry steep;
    steep.AddPlane(Vector3::zero, 10, 10, Quaternion::Euler(90, 0, 0));
    steep.AddPlane(Vector3(20, 0, 0), 10, 10, Quaternion::Euler(180, 0, 0));
    const auto empty = NavMeshData::Build(steep);
    EXPECT_EQ(empty->polygonCount(), 0);
    NavMeshHit hit;
    EXPECT_FALSE(empty->SamplePosition(Vector3(20, 0, 0), hit, 5, NavMesh::AllAreas));

    // A bigger agent keeps further from the wall.
    NavMeshBuildSettings wide;
    wide.agentRadius = 1.5f;
    NavMeshGeometry walled;
    walled.AddPlane(Vector3::zero, 30, 30);
    walled.AddBox(Vector3(0, 1, 0), Vector3(12, 2, 1));
    NavMeshPath path;
    ASSERT_TRUE(NavMeshData::Build(walled, wide)
                    ->CalculatePath(Vector3(0, 0, -5), Vector3(0, 0, 5), NavMesh::AllAreas, path));
    EXPECT_EQ(CrossesWall(path.corners(), 1.2f), "");
}

TEST_F(NavMeshTest, ACopiedAgentStandsWhereItIsPutWithTheOriginalsTuning) {
    NavMesh::SetNavMeshData(Floor(false));
    NavMeshAgent* agent = Agent(Vector3(-10, 0, 0));
    agent->SetSpeed(2.5f);
    ASSERT_TRUE(agent->SetDestination(Vector3(10, 0, 0)));
    player->RunFrames(30);

    GameObject* copy = GameObject::Instantiate(*agent->gameObject(), Vector3(5, 0, 5), Quaternion::identity);
    auto* other = copy->GetComponent<NavMeshAgent>();
    player->RunFrame();
    EXPECT_TRUE(StandsAt(copy->transform()->position(), Vector3(5, 0, 5)))
        << "placed where it was put, not where the original had walked to";
    EXPECT_FLOAT_EQ(other->speed(), 2.5f);
    EXPECT_FALSE(other->hasPath()) << "the original's walk is its own";
}

} // namespace
