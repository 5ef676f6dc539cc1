// Battle vehicles on the sample's proving ground: one frame of one fixed step and one late frame with 10,
// 40 and 100 vehicles (half computer-driven, chasing the player along the navigation mesh, the rest
// remote; every vehicle's sight and distance loops running), beside the bare physics step of the same
// world. After the runs it prints, per count, the host's share of the frame (the frame less the physics
// step, over the frame: median, least and greatest of five runs), the heap allocations per frame (target
// 0) and how both grow with the count. Heap counts take in Bullet's own allocations; the C++ heap's share
// (the host's containers and coroutine frames) is printed apart.
#include "battle/vehicle/ChassisBase.h"
#include "battle/vehicle/TankUnitOther.h"
#include "battle/vehicle/TankUnitOwner.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/Debug.h"
#include "engine/loop/Player.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshData.h"
#include "engine/nav/NavMeshGeometry.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "shell/GlobalData.h"
#include "shell/LayerType.h"
#include "shell/TankControlType.h"
#include "shell/TankStateType.h"

#include "BulletAllocations.h"
#include "HeapAllocations.h"
#include "Repeated.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Engine;
using Game::TankControlType;

int Mask(std::initializer_list<int> layers) {
    int m = 0;
    for (int l : layers)
        m |= Game::LayerType::Mask(l);
    return m;
}

// The sample models' Init values, as battle.VehicleConfig gives them.
struct Model {
    const char* name;
    float mass, forward, back, brake, minRpm, maxRpm, hullRotation, topSpeed;
    int lockCount;
    float down, up, gunSpeed, turretSpeed, viewRange, rayLen;
};
constexpr Model LIGHT = {"LightTank", 8000, 2400, 1600, 3000, 800, 2600, 45, 11, 1, 8, -20, 30, 60, 120, 150};
constexpr Model HEAVY = {"HeavyTank", 16000, 4400, 3000, 6000, 700, 2200, 30, 8, 2, 6, -15, 20, 40, 150, 180};

// A battle on the proving ground: the player at the middle, the others on a grid around it, alternately
// of the player's side and the enemy's.
struct Battle {
    Player player{[] {
        PlayerOptions o;
        o.frameDelta = 0.02f; // one fixed step of 0.02 s per frame
        return o;
    }()};
    std::vector<AssetBundle*> bundles;
    std::vector<Game::TankUnitOther*> drivers;
    int fixedSteps = 0;

    AssetBundle* Open(const char* name) {
        AssetBundle* b = AssetBundle::LoadFromFile(std::string(TANK_SAMPLE_DIR) + "/StreamingAssets/Android/" +
                                                       name + ".ab",
                                                   18);
        if (!b) throw std::runtime_error(std::string("cannot open the sample archive ") + name);
        bundles.push_back(b);
        return b;
    }

    explicit Battle(int count) {
        AssetBundle* vehicles = Open("vehicles");
        AssetBundle* ground = Open("provingground");
        vehicles->LoadAsset("Tank"); // the shader, into the loaded set
        auto* light = vehicles->LoadAsset<GameObject>("LightTank");
        auto* heavy = vehicles->LoadAsset<GameObject>("HeavyTank");
        auto* field = ground->LoadAsset<GameObject>("ProvingGround");
        if (!light || !heavy || !field) throw std::runtime_error("the sample archives lack their prefabs");
        GameObject::Instantiate(*field);
        player.RunFrames(1);

        using L = Game::LayerType;
        std::vector<Vector3> vertices;
        std::vector<int> indices;
        Physics::AppendStaticTriangles(Mask({L::Terrain, L::Building}), vertices, indices);
        NavMeshGeometry geometry;
        geometry.AddTriangles(vertices, indices);
        NavMeshBuildSettings settings;
        settings.agentRadius = 1.5f;
        settings.agentHeight = 2.5f;
        settings.agentClimb = 0.5f;
        settings.agentSlope = 30.0f;
        NavMesh::SetNavMeshData(NavMeshData::Build(geometry, settings));

        GameObject* camera = GameObject::Create("Main Camera");
        camera->SetTag("MainCamera");
        camera->AddComponent<Camera>();

        const int world = Mask({L::Terrain, L::Tree, L::Building, L::Props, L::Crashable, L::Road});
        const int vehiclesMask = Mask({L::MyVehicle, L::GroupVehicle, L::EnemyVehicle, L::DestroyVehicle});
        const int aim = world | Mask({L::GroupVehicle, L::EnemyVehicle, L::DestroyVehicle});
        Game::GlobalData::Guid = 1000;
        Game::GlobalData::GroupId = 1;
        Game::TankUnit* me = nullptr;
        const int columns = 10;
        for (int i = 0; i < count; ++i) {
            const bool owner = i == 0;
            const bool ai = !owner && i % 2 == 1;
            const Model& m = i % 3 == 0 ? LIGHT : HEAVY;
            const float x = -54.0f + 12.0f * float(i % columns), z = -75.0f + 10.0f * float(i / columns);
            GameObject* go = GameObject::Instantiate(i % 3 == 0 ? *light : *heavy);
            Game::TankUnit* unit = owner ? static_cast<Game::TankUnit*>(go->AddComponent<Game::TankUnitOwner>())
                                         : go->AddComponent<Game::TankUnitOther>();
            const int control = owner ? TankControlType::MODE_OWNER
                                      : (ai ? TankControlType::MODE_AI : TankControlType::MODE_NET);
            const int group = owner ? 1 : 1 + i % 2;
            const char* layer = owner ? "MyVehicle" : (group == 1 ? "GroupVehicle" : "EnemyVehicle");
            unit->Init(control, layer, static_cast<std::int16_t>(i + 1), 1000 + i, group, "1",
                       "[0.6, 0.3, 0.4, 0.3, 0.1, 0.2]", m.mass, 0.5f, 0.1f, 0.6f, m.forward, m.back, m.brake,
                       0, m.minRpm, m.maxRpm, m.hullRotation, m.topSpeed, 6, m.lockCount, m.down, m.up, 0,
                       "LOS", m.gunSpeed, m.turretSpeed, m.viewRange, m.rayLen, aim, world | vehiclesMask, world);
            unit->SetStandPoint(x, 0.0f, z, 0, 0, 0, 0, 0, 0);
            if (control == TankControlType::MODE_NET) unit->ChangeMoveTo(x, 0, z, 0, 0, 0, 0, 0, 0, 0, 0);
            unit->SetCanControl(true);
            unit->SetUnitState(Game::TankStateType::ALIVE);
            Game::GlobalData::AllRoomObj[unit->ObjId] = unit;
            if (owner) me = unit;
            if (ai) {
                GameObject* agentObject = GameObject::Create("Agent");
                auto* agent = agentObject->AddComponent<NavMeshAgent>();
                agent->SetSpeed(m.topSpeed * 1.5f);
                agent->Warp(go->transform()->position());
                auto* other = static_cast<Game::TankUnitOther*>(unit);
                other->SetNavMeshAgent(agentObject);
                drivers.push_back(other);
            }
        }
        Physics::SyncTransforms();
        for (Game::TankUnitOther* d : drivers) {
            d->AISetAttackTarget(me->gameObject());
            d->AISetMoveTarget(me->gameObject());
        }
        for (int i = 0; i < 150; ++i) // the loops started, the caches and lists grown
            Frame();
    }

    ~Battle() {
        Game::GlobalData::ClearAllUnits();
        Game::TankUnit::Main = nullptr;
        NavMesh::RemoveAllNavMeshData();
    }

    // What a battle script does each fixed step for its computer-driven vehicles, then the frame.
    void Frame() {
        for (Game::TankUnitOther* d : drivers) {
            float angle, yAngle, axisY, to2D, to3D, attack, move;
            bool blocked, blockedStatic;
            d->GetInputs(angle, yAngle, axisY, to2D, to3D, attack, move, blocked, blockedStatic);
            if (move < 14.0f) {
                d->SetInput(0, 0);
                continue;
            }
            if (to2D > 8.0f || (angle > 90.0f && to2D > 1.0f)) d->AIStartMove(true);
            float steer = std::clamp(axisY * 3.0f, -1.0f, 1.0f);
            if (angle > 90.0f) steer = axisY < 0 ? -1.0f : 1.0f;
            d->SetInput(angle > 60.0f ? 0.3f : 1.0f, steer);
        }
        if (++fixedSteps % 50 == 0)
            for (Game::TankUnitOther* d : drivers)
                d->AIStartMove(false);
        player.RunFrame();
    }
};

// Seconds per frame and per bare step of each run, by vehicle count, for the summary.
std::map<int, std::vector<double>> g_frame, g_bare;
std::map<int, double> g_frameAllocs, g_bareAllocs, g_frameHeap;

template <class Body>
double TimedLoop(benchmark::State& state, Body body, long long& allocations, long long& heapAllocations) {
    const long long before = AllHeapAllocations(), heapBefore = HeapAllocations();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        body();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    allocations = AllHeapAllocations() - before;
    heapAllocations = HeapAllocations() - heapBefore;
    return seconds / double(state.iterations());
}

void BM_VehicleFrame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Battle battle(count);
    long long allocations = 0, heap = 0;
    g_frame[count].push_back(TimedLoop(state, [&] { battle.Frame(); }, allocations, heap));
    g_frameAllocs[count] = double(allocations) / double(state.iterations());
    g_frameHeap[count] = double(heap) / double(state.iterations());
    state.counters["allocs_per_frame"] = g_frameAllocs[count];
    state.counters["cxx_heap_allocs_per_frame"] = g_frameHeap[count];
    state.counters["vehicles"] = count;
}
BENCHMARK(BM_VehicleFrame)->Arg(10)->Arg(40)->Arg(100)->Unit(benchmark::kMicrosecond)->Apply([](auto* b) {
    Repeated(b);
});

void BM_BarePhysicsStep(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Battle battle(count);
    PhysicsWorld& world = PhysicsWorld::Of(battle.player.world());
    long long allocations = 0, heap = 0;
    g_bare[count].push_back(TimedLoop(state, [&] { world.FixedStep(0.02f); }, allocations, heap));
    g_bareAllocs[count] = double(allocations) / double(state.iterations());
    state.counters["allocs_per_step"] = g_bareAllocs[count];
    state.counters["vehicles"] = count;
}
BENCHMARK(BM_BarePhysicsStep)->Arg(10)->Arg(40)->Arg(100)->Unit(benchmark::kMicrosecond)->Apply([](auto* b) {
    Repeated(b);
});

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void PrintSummary() {
    std::printf("\nvehicles  frame us  physics us  host us  host share (median, min, max)  allocs/frame"
                "  beyond the bare step  on the C++ heap\n");
    double lastHost = 0, lastAllocs = 0;
    int lastCount = 0;
    for (const auto& [count, frames] : g_frame) {
        const std::vector<double>& bare = g_bare[count];
        const double frame = Median(frames), physics = Median(bare);
        // Each run's share against the median physics step: the two run in separate worlds.
        std::vector<double> shares;
        for (double f : frames)
            shares.push_back((f - physics) / f);
        std::sort(shares.begin(), shares.end());
        const double host = frame - physics;
        std::printf("%8d  %8.1f  %10.1f  %7.1f  %5.1f %% (%5.1f %%, %5.1f %%)         %8.1f  %20.1f  %15.2f\n",
                    count, frame * 1e6, physics * 1e6, host * 1e6, 100 * Median(shares), 100 * shares.front(),
                    100 * shares.back(), g_frameAllocs[count], g_frameAllocs[count] - g_bareAllocs[count],
                    g_frameHeap[count]);
        if (lastCount)
            std::printf("          x%.1f vehicles: host time x%.2f, allocations %+.1f per frame\n",
                        double(count) / lastCount, host / lastHost, g_frameAllocs[count] - lastAllocs);
        lastHost = host;
        lastAllocs = g_frameAllocs[count];
        lastCount = count;
    }
}

} // namespace

int main(int argc, char** argv) {
    CountBulletAllocations();
    // Each vehicle warns that there is no resource manager to fetch its camouflage: not what is measured.
    Debug::SetMinimumLevel(LogLevel::Error);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}
