/*
 * Checks that a newly created nav-mesh hit reads as a miss at infinite distance, and that a
 * sampling query then overwrites that same record.
 */
#include "engine/nav/NavMesh.h"
#include "util/GameUtil.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Game;

namespace {

TEST(GameUtilNavTest, CreateNavMeshHitIsEmptyAndQueriesFillIt) {
    Engine::NavMeshHit hit = GameUtil::CreateNavMeshHit();
    EXPECT_FALSE(hit.hit);
    EXPECT_TRUE(std::isinf(hit.distance));
    EXPECT_EQ(hit.position, Engine::Vector3::zero);

    Engine::NavMeshGeometry floor;
    floor.AddPlane(Engine::Vector3::zero, 10, 10);
    Engine::NavMesh::SetNavMeshData(Engine::NavMeshData::Build(floor));
    // The point lies 1 above the floor, inside the search distance of 2.
    EXPECT_TRUE(Engine::NavMesh::SamplePosition(Engine::Vector3(1, 1, 2), hit, 2, Engine::NavMesh::AllAreas));
    EXPECT_TRUE(hit.hit);
    EXPECT_NEAR(hit.position.z, 2, 1e-3f);
    Engine::NavMesh::RemoveAllNavMeshData();
}

} // namespace
