/*
 * Bends a small skinned arm and compares baked vertices and renderer bounds with positions worked
 * out by hand. SetUp builds the arm from two bones and six vertices and takes the bind poses from
 * the bones where they stand, so a test starts from an undeformed mesh. Tests then turn, destroy
 * or remove bones, or change mesh data, and read the outcome through Baked() or bounds(). Baked
 * vertices are in the renderer's own space while bounds are in world space.
 */
#include "engine/core/LogCapture.h"
#include "engine/math/Quaternion.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "support/PlayerFixture.h"

#include <gmock/gmock.h>

#include <cmath>
#include <memory>

using namespace Engine;
using ::testing::HasSubstr;

namespace {

void ExpectNear(const Vector3& expected, const Vector3& actual) {
    EXPECT_NEAR(expected.x, actual.x, 1e-4f);
    EXPECT_NEAR(expected.y, actual.y, 1e-4f);
    EXPECT_NEAR(expected.z, actual.z, 1e-4f);
}

// Bone 0 is the shoulder and bone 1 the elbow, the order in which SetUp passes both the bones and
// the bind poses. The weights go in as given and need not sum to 1.
BoneWeight Weights(float shoulder, float elbow) {
    BoneWeight w;
    w.boneIndex0 = 0;
    w.weight0 = shoulder;
    w.boneIndex1 = 1;
    w.weight1 = elbow;
    return w;
}

// An arm along y: the shoulder bone at the origin, the elbow bone one metre up, bound where they stand.
class SkinnedMeshTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        GameObject* arm = GameObject::Create("Arm");
        skin = arm->AddComponent<SkinnedMeshRenderer>();
        shoulder = GameObject::Create("Shoulder")->transform();
        shoulder->SetParent(arm->transform());
        elbow = GameObject::Create("Elbow")->transform();
        elbow->SetParent(shoulder);
        elbow->SetLocalPosition(Vector3(0, 1, 0));
        mesh = std::make_shared<Mesh>("ArmMesh");
        // Vertices 1, 4 and 5 share one position and differ only in weights: halves, 2 and 2, and
        // none. The triangles use only the first four vertices, but all six are baked.
        mesh->SetVertices({{0, 0.5f, 0}, {0, 1.5f, 0}, {0, 2, 0}, {1, 2, 0}, {0, 1.5f, 0}, {0, 1.5f, 0}});
        mesh->SetTriangles({0, 1, 2, 1, 3, 2});
        mesh->SetBoneWeights(
            {Weights(1, 0), Weights(0.5f, 0.5f), Weights(0, 1), Weights(0, 1), Weights(2, 2), Weights(0, 0)});
        // Taken only after the elbow is placed: its matrix is then a move by (0, -1, 0), which
        // brings vertex 2 from (0, 2, 0) to (0, 1, 0) in elbow space.
        mesh->SetBindposes({shoulder->worldToLocalMatrix(), elbow->worldToLocalMatrix()});
        skin->sharedMesh = mesh;
        skin->SetBones({Ref<Transform>(shoulder), Ref<Transform>(elbow)});
    }

    // Bakes into a fresh mesh, so nothing from an earlier bake can show. The output must have no
    // bone weights, since its vertices are already deformed.
    std::vector<Vector3> Baked() {
        Mesh baked("Baked");
        skin->BakeMesh(baked);
        EXPECT_EQ(mesh->triangles(), baked.triangles());
        EXPECT_TRUE(baked.boneWeights().empty());
        return baked.vertices();
    }

    SkinnedMeshRenderer* skin = nullptr;
    Transform* shoulder = nullptr;
    Transform* elbow = nullptr;
    std::shared_ptr<Mesh> mesh;
};

TEST_F(SkinnedMeshTest, BindPoseBakesToTheMeshAsAuthored) {
    const auto v = Baked();
    ASSERT_EQ(mesh->vertices().size(), v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectNear(mesh->vertices()[i], v[i]);
    }
}

TEST_F(SkinnedMeshTest, BendingTheElbowTurnsTheFarVerticesAndBlendsTheSharedOnes) {
    // A quarter turn about z takes (x, y) to (-y, x). Vertex 2 is (0, 1) from the elbow and lands
    // at (-1, 1); vertex 3 is (1, 1) from it and lands at (-1, 2).
    const Quaternion bend = Quaternion::Euler(0, 0, 90);
    elbow->SetLocalRotation(bend);
    const auto v = Baked();
    const Vector3 joint(0, 1, 0);
    // The forearm turns about the elbow by the bend.
    ExpectNear(joint + bend * Vector3(0, 1, 0), v[2]);
    ExpectNear(joint + bend * Vector3(1, 1, 0), v[3]);
    // The two checks above compute with the same quaternion, so this one proves that the bend
    // moved the vertex at all: from (0, 2) to (-1, 1) is about 1.41.
    EXPECT_GT(Vector3::Distance(v[2], Vector3(0, 2, 0)), 1.0f);

    struct Row {
        const char* name;
        std::size_t vertex;
        Vector3 expected;
    };
    const Vector3 upper(0, 1.5f, 0);                         // where the shoulder alone puts it
    // This comes to (-0.5, 1, 0), so the even blend with upper is (-0.25, 1.25, 0). Weights of 2
    // and 2 must give the same point, which they do only if divided by their sum of 4.
    const Vector3 fore = joint + bend * Vector3(0, 0.5f, 0); // where the elbow alone puts it
    const Row rows[] = {
        {"shoulder only", 0, Vector3(0, 0.5f, 0)},
        {"0.5 and 0.5 give the midpoint", 1, (upper + fore) * 0.5f},
        {"weights are scaled to sum to 1", 4, (upper + fore) * 0.5f},
        {"no weight stays in the bind pose", 5, upper},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectNear(row.expected, v[row.vertex]);
    }
}

TEST_F(SkinnedMeshTest, BoundsFollowTheBonesAndTheRenderer) {
    Bounds b = skin->bounds();
    ExpectNear(Vector3(0, 0.5f, 0), b.min());
    ExpectNear(Vector3(1, 2, 0), b.max());

    elbow->SetLocalRotation(Quaternion::Euler(0, 0, 90));
    b = skin->bounds();
    Vector3 lo = Baked()[0], hi = lo;
    for (const Vector3& p : Baked()) {
        lo = Vector3::Min(lo, p);
        hi = Vector3::Max(hi, p);
    }
    ExpectNear(lo, b.min());
    ExpectNear(hi, b.max());

    // Moving the whole arm moves the bounds with it; the baked mesh is in the renderer's own space.
    const auto before = Baked();
    skin->transform()->SetPosition(Vector3(10, 0, 5));
    const Bounds moved = skin->bounds();
    ExpectNear(b.min() + Vector3(10, 0, 5), moved.min());
    ExpectNear(b.max() + Vector3(10, 0, 5), moved.max());
    const auto after = Baked();
    for (std::size_t i = 0; i < after.size(); ++i)
        ExpectNear(before[i], after[i]);
}

// The deformation is kept between calls: whatever changed in between (a bone, the mesh, a bind pose) must
// show in the next result, and nothing else may.
TEST_F(SkinnedMeshTest, AKeptDeformationNeverOutlivesWhatItWasMadeFrom) {
    enum Change { Nothing, BoneTurns, MeshVertices, BindPose };
    struct Row {
        const char* name;
        Change change;
        float farX; // x of vertex 3 in the bake after the change
    };
    const Row rows[] = {
        {"nothing", Nothing, 1.0f},
        {"a bone turns", BoneTurns, -1.0f},
        {"the mesh's vertices", MeshVertices, 3.0f},
        {"a bind pose", BindPose, 2.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        // Both calls run before the change so that a deformation is already kept; otherwise the
        // later results would be computed fresh and prove nothing.
        ExpectNear(Vector3(1, 2, 0), skin->bounds().max());
        EXPECT_FLOAT_EQ(1.0f, Baked()[3].x);
        switch (row.change) {
        case Nothing:
            break;
        case BoneTurns:
            elbow->SetLocalRotation(Quaternion::Euler(0, 0, 90));
            break;
        case MeshVertices: {
            auto v = mesh->vertices();
            v[3] = Vector3(3, 2, 0);
            mesh->SetVertices(v);
            break;
        }
        case BindPose:
            // The extra move applies after the vertex is brought into elbow space: vertex 3 goes
            // from (1, 1) to (2, 1) there, and comes out at x = 2.
            mesh->SetBindposes({shoulder->worldToLocalMatrix(),
                                Matrix4x4::Translate(Vector3(1, 0, 0)) * elbow->worldToLocalMatrix()});
            break;
        }
        const std::vector<Vector3> baked = Baked();
        EXPECT_NEAR(row.farX, baked[3].x, 1e-4f);
        Vector3 hi = skin->transform()->TransformPoint(baked[0]);
        for (const Vector3& p : baked)
            hi = Vector3::Max(hi, skin->transform()->TransformPoint(p));
        ExpectNear(hi, skin->bounds().max());
    }
}

// A rigid renderer's bounds are its mesh's box carried into the world by its eight corners.
TEST_F(SkinnedMeshTest, RigidBoundsComeFromTheMeshBoxCorners) {
    auto diamond = std::make_shared<Mesh>("Diamond");
    // The box spans -1 to 1 in x and z. Turned 45 degrees, the vertices themselves would reach
    // only about 0.71 from the centre along an axis, while the box corners reach 1.41, so the test
    // tells the two methods apart.
    diamond->SetVertices({{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, 0.5f, 0}});
    GameObject* go = GameObject::Create("Rigid");
    go->AddComponent<MeshFilter>()->sharedMesh = diamond;
    auto* renderer = go->AddComponent<MeshRenderer>();
    go->transform()->SetPosition(Vector3(5, 0, 0));
    go->transform()->SetRotation(Quaternion::Euler(0, 45, 0));
    const Bounds b = renderer->bounds();
    const float r = std::sqrt(2.0f); // the unit square's corners, turned 45 degrees
    ExpectNear(Vector3(5 - r, 0, -r), b.min());
    ExpectNear(Vector3(5 + r, 0.5f, r), b.max());
}

TEST_F(SkinnedMeshTest, ADestroyedBoneKeepsItsVerticesInTheBindPoseAndIsReportedOnce) {
    // Both bones are turned first, so a vertex that still followed the lost elbow or fell back to
    // its parent would miss its bind position.
    elbow->SetLocalRotation(Quaternion::Euler(0, 0, 90));
    shoulder->SetLocalRotation(Quaternion::Euler(0, 0, 45));
    LogCapture log;
    Object::DestroyImmediate(elbow->gameObject());
    const auto v = Baked();
    ExpectNear(Vector3(0, 2, 0), v[2]);
    ExpectNear(Vector3(1, 2, 0), v[3]);
    // The live bone still moves its own.
    ExpectNear(shoulder->TransformPoint(Vector3(0, 0.5f, 0)), v[0]);
    EXPECT_TRUE(
        log.Contains("SkinnedMeshRenderer Arm: bone 1 ('Elbow') is missing or destroyed", LogLevel::Warning));
    skin->bounds();
    Baked();
    EXPECT_EQ(1, log.Count(LogLevel::Warning)) << "one warning per bone, not per frame";
}

TEST_F(SkinnedMeshTest, BadBoneIndicesAndMissingBindPosesAreErrorsNamingTheVertex) {
    struct Row {
        const char* name;
        int bone;
        std::size_t bindposes;
        const char* message;
    };
    const Row rows[] = {
        {"bone outside the bones", 5, 2, "vertex 3 is weighted to bone 5, outside the 2 bones"},
        {"negative bone", -1, 2, "vertex 3 is weighted to bone -1, outside the 2 bones"},
        {"bone without a bind pose", 1, 1,
         "vertex 1 is weighted to bone 1, but mesh 'ArmMesh' has 1 bind poses"},
    };
    const auto goodWeights = mesh->boneWeights();
    const auto goodPoses = mesh->bindposes();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto weights = goodWeights;
        weights[3].boneIndex1 = row.bone;
        mesh->SetBoneWeights(weights);
        auto poses = goodPoses;
        // Cutting the list to 1 removes the elbow's bind pose. The error names vertex 1, not
        // vertex 0, because vertex 0 lists bone 1 with a weight of 0.
        poses.resize(row.bindposes);
        mesh->SetBindposes(poses);
        try {
            skin->bounds();
            ADD_FAILURE() << "no error";
        } catch (const std::out_of_range& e) {
            EXPECT_THAT(e.what(), HasSubstr(row.message));
        }
    }
    skin->sharedMesh = nullptr;
    Mesh out;
    EXPECT_THROW(skin->BakeMesh(out), std::invalid_argument);
}

TEST_F(SkinnedMeshTest, RigidWithoutWeightsOrBones) {
    skin->transform()->SetPosition(Vector3(0, 0, 3));
    skin->SetBones({});
    // No bones: the mesh rides the renderer.
    ExpectNear(Vector3(0, 0.5f, 3), skin->bounds().min());
    skin->SetBones({Ref<Transform>(shoulder), Ref<Transform>(elbow)});
    elbow->SetLocalRotation(Quaternion::Euler(0, 0, 90));
    mesh->SetBoneWeights({});
    // The bake stays in the renderer's space, so the z offset of 3 set above is absent here.
    const auto v = Baked();
    // No weights: the bones do not matter.
    ExpectNear(Vector3(0, 2, 0), v[2]);
}

} // namespace
