/*
 * Checks that static solid colliders can be collected as triangles and that a navigation mesh
 * baked from them yields a sensible path. Both tests place boxes through the fixture and end up in
 * Physics::AppendStaticTriangles, the first by a direct call, the second through an adapter handed
 * to NavMeshData::Build. The first looks at triangle count and facing, the second at where the
 * path runs.
 */
#include "PhysicsFixture.h"

#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshData.h"
#include "engine/nav/NavMeshGeometry.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <vector>

using namespace Engine;

namespace {

class StaticGeometryTest : public PhysicsFixture {};

// What a navigation mesh is baked from: the static solid colliders on the chosen layers.
struct StaticColliders : INavMeshTriangleSource {
    int layerMask;
    explicit StaticColliders(int mask) : layerMask(mask) {}
    void AppendTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const override {
        Physics::AppendStaticTriangles(layerMask, vertices, indices);
    }
};

TEST_F(StaticGeometryTest, StaticSolidCollidersOnTheLayersBecomeOutwardTriangles) {
    Box("floor", Vector3(0.0f, -0.5f, 0.0f), Vector3(20.0f, 1.0f, 20.0f));
    Box("wall", Vector3(0.0f, 1.0f, 0.0f), Vector3(1.0f, 2.0f, 12.0f));
    // The next three boxes must leave no triangles: a trigger, a body and a box on the layer the
    // mask below leaves out.
    Box("trigger", Vector3(5.0f, 1.0f, 5.0f), Vector3::one, 0.0f, true);
    Box("crate", Vector3(-5.0f, 0.5f, 5.0f), Vector3::one, 1.0f);
    Box("elsewhere", Vector3(5.0f, 0.5f, -5.0f), Vector3::one)->SetLayer(6);
    auto* hill = GameObject::Create("hill");
    hill->transform()->SetPosition(Vector3(30.0f, 0.0f, 0.0f));
    hill->AddComponent<TerrainCollider>()->SetHeights(3, 3, {0, 0.5f, 1, 0, 0.5f, 1, 0, 0.5f, 1},
                                                      Vector3(4.0f, 2.0f, 4.0f));

    std::vector<Vector3> vertices;
    std::vector<int> indices;
    Physics::AppendStaticTriangles(~(1 << 6), vertices, indices);
    // A box has 6 faces of 2 triangles, and 3 by 3 height samples span 4 cells of 2 triangles, so
    // 32 triangles and 96 indices.
    ASSERT_EQ(indices.size(), 3u * (12 + 12 + 8))
        << "two boxes and the height field; no trigger, body or layer 6";
    int up = 0, down = 0;
    for (std::size_t t = 0; t < indices.size(); t += 3) {
        const Vector3 a = vertices[static_cast<std::size_t>(indices[t])];
        const Vector3 b = vertices[static_cast<std::size_t>(indices[t + 1])];
        const Vector3 c = vertices[static_cast<std::size_t>(indices[t + 2])];
        const Vector3 n = Vector3::Cross(b - a, c - a).normalized();
        const Vector3 centre = (a + b + c) / 3.0f;
        if (centre.x > 25.0f) {
            // Only the hill reaches past x = 25, since the floor ends at x = 10.
            EXPECT_GT(n.y, 0.0f) << "height-field faces point up";
        } else if (std::fabs(centre.y) < 1e-3f && std::fabs(centre.x) > 1.0f) {
            // The wall's underside also lies at y = 0, but within 0.5 of x = 0, while the floor's
            // top triangles have their centres near x = 3.3 and -3.3.
            EXPECT_NEAR(n.y, 1.0f, 1e-4f) << "the floor's top faces up";
            ++up;
        } else if (std::fabs(centre.y + 1.0f) < 1e-3f) {
            EXPECT_NEAR(n.y, -1.0f, 1e-4f) << "the floor's bottom faces down";
            ++down;
        }
    }
    EXPECT_EQ(up, 2);
    EXPECT_EQ(down, 2);
}

TEST_F(StaticGeometryTest, ANavigationMeshBakedFromTheCollidersLeadsAroundTheWall) {
    Box("floor", Vector3(0.0f, -0.5f, 0.0f), Vector3(20.0f, 1.0f, 20.0f));
    // Spans z from -10 to 6 on a floor that ends at z = 10, so the way past is the gap between 6
    // and 10.
    Box("wall", Vector3(0.0f, 1.0f, -2.0f), Vector3(1.0f, 2.0f, 16.0f));
    const std::shared_ptr<NavMeshData> mesh = NavMeshData::Build(StaticColliders(Physics::AllLayers));
    ASSERT_GT(mesh->polygonCount(), 0);
    NavMeshPath path;
    ASSERT_TRUE(
        mesh->CalculatePath(Vector3(-5.0f, 0.0f, 0.0f), Vector3(5.0f, 0.0f, 0.0f), NavMesh::AllAreas, path));
    EXPECT_EQ(path.status(), NavMeshPathStatus::PathComplete);
    float farthestZ = 0.0f;
    for (const Vector3& p : path.corners())
        farthestZ = std::max(farthestZ, p.z);
    EXPECT_GT(farthestZ, 6.0f) << "the path goes round the wall's open end";
    EXPECT_NEAR(path.corners().back().x, 5.0f, 0.3f);
}

} // namespace
