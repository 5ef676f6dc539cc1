// One battle frame of skinned meshes: 20 vehicles, each a 2,000-vertex mesh on a chain of 16 bones (four
// weights per vertex) whose bones turn every frame, asking for its world bounds and baking into a kept
// mesh; against the baseline of the world bounds of the same meshes drawn rigidly by mesh renderers. The
// heap allocations per frame in steady state are reported (the target is none).
#include "engine/loop/Player.h"
#include "engine/math/Quaternion.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

#include "HeapAllocations.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace Engine;

constexpr int UNITS = 20;
constexpr int BONES = 16;
constexpr int VERTICES = 2000;

// The bones must already stand in their rest pose, because their matrices are read here as the
// bind poses. Run therefore calls this before the first frame turns them.
std::shared_ptr<Mesh> MakeMesh(const std::vector<Transform*>& bones) {
    auto mesh = std::make_shared<Mesh>("Hull");
    std::vector<Vector3> vertices;
    std::vector<BoneWeight> weights;
    for (int i = 0; i < VERTICES; ++i) {
        // Spreads the vertices evenly over the chain, 2000 / 16 = 125 to a bone: vertex 125 lies
        // at 1.0 and belongs to bone 1, and the last, 1999, lies at 15.992 and still falls to bone
        // 15.
        const float along = float(i) / VERTICES * BONES;
        vertices.emplace_back(float(i % 7) * 0.1f, along, float(i % 5) * 0.1f);
        BoneWeight w;
        const int b = int(along);
        w.boneIndex0 = b;
        // Neighbours beyond either end fall back to b, so an index stays within 0 to 15. Bone 0
        // gets 0, 1, 0, 2 and bone 15 gets 15, 15, 14, 15; the four weights add up to 1 either
        // way.
        w.boneIndex1 = b + 1 < BONES ? b + 1 : b;
        w.boneIndex2 = b > 0 ? b - 1 : b;
        w.boneIndex3 = b + 2 < BONES ? b + 2 : b;
        w.weight0 = 0.5f;
        w.weight1 = 0.3f;
        w.weight2 = 0.15f;
        w.weight3 = 0.05f;
        weights.push_back(w);
    }
    mesh->SetVertices(vertices);
    mesh->SetBoneWeights(weights);
    std::vector<Matrix4x4> poses;
    for (Transform* bone : bones)
        poses.push_back(bone->worldToLocalMatrix());
    mesh->SetBindposes(poses);
    return mesh;
}

// What one vehicle needs in each frame. The baked mesh lives here rather than in the frame, so
// that BakeMesh is handed the same object every time.
struct Unit {
    SkinnedMeshRenderer* skin;
    MeshRenderer* rigid;
    std::vector<Transform*> bones;
    Mesh baked{"Baked"};
};

// Builds the same scene for both variants and turns the bones in both, so the results differ only
// by the bounds and baking work chosen by skinned.
void Run(benchmark::State& state, bool skinned) {
    Player player;
    std::vector<std::unique_ptr<Unit>> units;
    for (int u = 0; u < UNITS; ++u) {
        auto unit = std::make_unique<Unit>();
        GameObject* go = GameObject::Create("Tank");
        go->transform()->SetPosition(Vector3(float(u) * 5.0f, 0, 0));
        Transform* parent = go->transform();
        for (int b = 0; b < BONES; ++b) {
            Transform* bone = GameObject::Create("Bone")->transform();
            bone->SetParent(parent, false);
            // Bone 0 sits on the vehicle and each later one sits 1 above its parent, so bone b
            // stands at height b, where its vertices begin.
            bone->SetLocalPosition(Vector3(0, b == 0 ? 0.0f : 1.0f, 0));
            unit->bones.push_back(bone);
            parent = bone;
        }
        auto mesh = MakeMesh(unit->bones);
        unit->skin = go->AddComponent<SkinnedMeshRenderer>();
        unit->skin->sharedMesh = mesh;
        std::vector<Ref<Transform>> refs(unit->bones.begin(), unit->bones.end());
        unit->skin->SetBones(refs);
        // The twin shares the mesh but has no bones, which gives the baseline the same vertices to
        // bound.
        GameObject* twin = GameObject::Create("Rigid");
        twin->AddComponent<MeshFilter>()->sharedMesh = mesh;
        unit->rigid = twin->AddComponent<MeshRenderer>();
        units.push_back(std::move(unit));
    }
    float angle = 0.0f;
    auto frame = [&] {
        // The angle keeps growing through warm-up and measurement, so each frame has a new pose.
        // Each bone turns 0.1 further per frame, and down the chain this adds up to 1.6 at the
        // last one.
        angle += 1.0f;
        for (auto& unit : units) {
            for (Transform* bone : unit->bones)
                bone->SetLocalRotation(Quaternion::Euler(0, 0, angle * 0.1f));
            if (skinned) {
                benchmark::DoNotOptimize(unit->skin->bounds());
                unit->skin->BakeMesh(unit->baked);
            } else {
                benchmark::DoNotOptimize(unit->rigid->bounds());
            }
        }
        player.RunFrame();
    };
    for (int i = 0; i < 3; ++i)
        frame(); // buffers reach their size
    // Read after the set-up and warm-up frames, so their allocations are left out. The counter
    // runs for the whole program, hence the difference below.
    const long long before = HeapAllocations();
    for (auto _ : state)
        frame();
    // An average, so a rare allocation shows as a fraction: 5 over 1000 frames gives 0.005.
    state.counters["allocs_per_frame"] = double(HeapAllocations() - before) / double(state.iterations());
    state.counters["vertices_per_frame"] = double(UNITS * VERTICES);
}

void BM_SkinnedFrame(benchmark::State& state) {
    Run(state, true);
}
BENCHMARK(BM_SkinnedFrame)->Unit(benchmark::kMicrosecond);

void BM_RigidBoundsBaseline(benchmark::State& state) {
    Run(state, false);
}
BENCHMARK(BM_RigidBoundsBaseline)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
