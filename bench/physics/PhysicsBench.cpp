// Ray casts through Physics::Raycast beside Bullet's own ray test on the same world (target: at most 1.2
// times Bullet's time), all-hits casts likewise, the heap use of the buffer and list queries, a step of a
// large static level with a few moving bodies, the create-and-destroy of a lone collider beside that of
// one next to another, and one fixed step of 40 four-wheeled bodies on a height field with the heap
// allocations it makes. Heap counts take in Bullet's own allocations.
#include "engine/loop/Player.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/ShapeColliders.h"
#include "engine/physics/WheelCollider.h"
#include "engine/scene/GameObject.h"

#include "BulletAllocations.h"
#include "HeapAllocations.h"
#include "Repeated.h"
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace Engine;

// Number of rays in the shared set. One benchmark iteration casts the whole set, so every time per
// iteration in the ray tests is a time per 1024 rays, and the counters divide by this number to
// get values per ray.
constexpr int RAYS = 1024;
constexpr float RAY_LENGTH = 150.0f;

struct Ray3 {
    Vector3 from, dir;
};

// A level: a height field, 300 static boxes and 50 resting bodies; rays from above the field in all
// directions, the same set every run.
struct RayWorld {
    // As a member it is constructed before the constructor body runs, so the player is there when
    // the first object is created.
    Player player;
    std::vector<Ray3> rays;

    RayWorld() {
        auto* ground = GameObject::Create("ground");
        ground->transform()->SetPosition(Vector3(-100.0f, 0.0f, -100.0f));
        // One height per grid point, row by row: the point x = 3, z = 2 is at index 2 * 65 + 3 =
        // 133. The formula keeps each height between 0 and 1.
        std::vector<float> heights(65 * 65);
        for (int z = 0; z < 65; ++z)
            for (int x = 0; x < 65; ++x)
                heights[static_cast<std::size_t>(z * 65 + x)] =
                    0.5f + 0.5f * std::sin(x * 0.3f) * std::cos(z * 0.2f);
        ground->AddComponent<TerrainCollider>()->SetHeights(65, 65, heights, Vector3(200.0f, 4.0f, 200.0f));
        unsigned seed = 12345;
        // A small generator with a fixed start, so that a rebuilt world gets the same boxes and
        // rays. The unsigned product wraps at 32 bits by design. The shift leaves 24 bits, which a
        // float holds exactly, so dividing by 2 to the 24th gives a value from 0 up to but not
        // including 1.
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / 16777216.0f;
        };
        for (int i = 0; i < 350; ++i) {
            auto* go = GameObject::Create("box");
            go->transform()->SetPosition(
                Vector3(next() * 180.0f - 90.0f, 5.0f + next() * 10.0f, next() * 180.0f - 90.0f));
            go->transform()->SetRotation(Quaternion::Euler(0.0f, next() * 360.0f, 0.0f));
            go->AddComponent<BoxCollider>()->SetSize(
                Vector3(1.0f + next() * 3.0f, 1.0f + next() * 3.0f, 1.0f + next() * 3.0f));
            // The last 50 of the 350 boxes get a body. Without gravity they do not fall from their
            // start heights of 5 to 15, so the rays keep finding them in the air.
            if (i >= 300) go->AddComponent<Rigidbody>()->SetUseGravity(false);
        }
        player.RunFrames(2);
        // The rays continue the sequence that placed the boxes. Adding or removing a next() call
        // above changes every ray and makes results incomparable with earlier runs.
        for (int i = 0; i < RAYS; ++i) {
            const Vector3 from(next() * 160.0f - 80.0f, 2.0f + next() * 20.0f, next() * 160.0f - 80.0f);
            // The vertical part runs from -1 to 0.5, so about two thirds of the rays point down
            // towards the field. Normalizing makes RAY_LENGTH the true length, which the Bullet
            // tests rely on when they compute the end point.
            const Vector3 dir =
                Vector3(next() * 2.0f - 1.0f, next() * 1.5f - 1.0f, next() * 2.0f - 1.0f).normalized();
            rays.push_back({from, dir});
        }
    }
};

// Kept between benchmarks so that the ray tests share one world. Benchmarks that make a player of
// their own reset it first.
std::unique_ptr<RayWorld> g_rayWorld;

// Builds the world on first use and again after a reset. A reset ends the life of the returned
// reference, so each benchmark must ask for it anew and not store it.
RayWorld& World() {
    if (!g_rayWorld) g_rayWorld = std::make_unique<RayWorld>();
    return *g_rayWorld;
}

void BM_OurRaycast(benchmark::State& state) {
    RayWorld& w = World();
    int hits = 0;
    for (auto _ : state)
        for (const Ray3& r : w.rays) {
            RaycastHit hit;
            // The bool adds 0 or 1, so hits ends as the number of rays that struck something.
            hits += Physics::Raycast(r.from, r.dir, hit, RAY_LENGTH, Physics::AllLayers,
                                     QueryTriggerInteraction::Ignore);
            benchmark::DoNotOptimize(hit);
        }
    state.counters["rays_per_s"] =
        benchmark::Counter(double(RAYS) * double(state.iterations()), benchmark::Counter::kIsRate);
    // Share of rays that hit, from 0 to 1: 5120 hits in 10 iterations give 5120 / 1024 / 10 = 0.5.
    // BulletRayTest reports the same figure, so a gap between the two shows that they are not
    // doing the same work.
    state.counters["hit_share"] = double(hits) / double(RAYS) / double(state.iterations());
}
BENCHMARK(BM_OurRaycast);

// Bullet's closest-hit ray test on the same world, with its default convex cast as our query uses, or
// with the exact one (`exact`) for comparison.
template <bool exact> void BulletRayTest(benchmark::State& state) {
    // Uses the same world and rays as BM_OurRaycast. The template argument is fixed at compile
    // time, so the choice of cast adds no branch on a run-time setting to the timed loop.
    RayWorld& w = World();
    btDiscreteDynamicsWorld& bullet = PhysicsWorld::Of(w.player.world()).bullet();
    int hits = 0;
    for (auto _ : state)
        for (const Ray3& r : w.rays) {
            const btVector3 from(r.from.x, r.from.y, r.from.z);
            // Bullet takes two end points where our query takes a direction and a length, so this
            // conversion is part of Bullet's measured time.
            const Vector3 e = r.from + r.dir * RAY_LENGTH;
            const btVector3 to(e.x, e.y, e.z);
            // The callback keeps the nearest fraction found so far and ignores farther hits. It
            // has to be new for each ray, or a near hit of one ray would hide those of the next.
            btCollisionWorld::ClosestRayResultCallback cb(from, to);
            if (exact) cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
            bullet.rayTest(from, to, cb);
            hits += cb.hasHit();
            benchmark::DoNotOptimize(cb.m_hitPointWorld);
        }
    state.counters["rays_per_s"] =
        benchmark::Counter(double(RAYS) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["hit_share"] = double(hits) / double(RAYS) / double(state.iterations());
}
void BM_BulletRayTest(benchmark::State& state) {
    BulletRayTest<false>(state);
}
BENCHMARK(BM_BulletRayTest);
void BM_BulletRayTestExactCast(benchmark::State& state) {
    BulletRayTest<true>(state);
}
BENCHMARK(BM_BulletRayTestExactCast);

void BM_OurRaycastNonAlloc20(benchmark::State& state) {
    RayWorld& w = World();
    // One buffer serves all rays, so its storage costs nothing per call. A cast can return at most
    // 20 hits.
    std::array<RaycastHit, 20> hits;
    // Read after World() has returned, so building the level does not count as allocations of the
    // queries.
    const long long before = AllHeapAllocations();
    for (auto _ : state)
        for (const Ray3& r : w.rays)
            benchmark::DoNotOptimize(Physics::RaycastNonAlloc(
                r.from, r.dir, hits, RAY_LENGTH, Physics::AllLayers, QueryTriggerInteraction::Ignore));
    state.counters["rays_per_s"] =
        benchmark::Counter(double(RAYS) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["allocs_per_call"] =
        double(AllHeapAllocations() - before) / double(RAYS) / double(state.iterations());
}
BENCHMARK(BM_OurRaycastNonAlloc20);

// The list and buffer queries of the level, with the heap allocations each call makes.
template <class Query> void ListQuery(benchmark::State& state, Query query, int calls = RAYS) {
    RayWorld& w = World();
    const long long before = AllHeapAllocations();
    std::size_t found = 0;
    for (auto _ : state)
        for (int i = 0; i < calls; ++i)
            found += query(w.rays[static_cast<std::size_t>(i)]);
    state.counters["allocs_per_call"] =
        double(AllHeapAllocations() - before) / double(calls) / double(state.iterations());
    // Summing the results also keeps the compiler from dropping the queries as unused.
    state.counters["found_per_call"] = double(found) / double(calls) / double(state.iterations());
}
void BM_RaycastAll(benchmark::State& state) {
    ListQuery(state, [](const Ray3& r) {
        return Physics::RaycastAll(Engine::Ray(r.from, r.dir), RAY_LENGTH, Physics::AllLayers,
                                   QueryTriggerInteraction::Ignore)
            .size();
    });
}
BENCHMARK(BM_RaycastAll)->Apply([](auto* b) { Repeated(b); });
void BM_SphereCastNonAlloc20(benchmark::State& state) {
    std::array<RaycastHit, 20> hits;
    ListQuery(
        state,
        [&hits](const Ray3& r) {
            return static_cast<std::size_t>(Physics::SphereCastNonAlloc(
                r.from, 0.5f, r.dir, hits, RAY_LENGTH, Physics::AllLayers, QueryTriggerInteraction::Ignore));
        },
        32); // sweeps over the height field are slow: fewer of them
}
BENCHMARK(BM_SphereCastNonAlloc20)->Apply([](auto* b) { Repeated(b); });
void BM_OverlapSphere(benchmark::State& state) {
    ListQuery(state, [](const Ray3& r) { return Physics::OverlapSphere(r.from, 8.0f).size(); });
}
BENCHMARK(BM_OverlapSphere)->Apply([](auto* b) { Repeated(b); });
void BM_OverlapSphereNonAlloc20(benchmark::State& state) {
    std::array<Collider*, 20> found;
    ListQuery(state, [&found](const Ray3& r) {
        return static_cast<std::size_t>(Physics::OverlapSphereNonAlloc(r.from, 8.0f, found));
    });
}
BENCHMARK(BM_OverlapSphereNonAlloc20)->Apply([](auto* b) { Repeated(b); });

void BM_BulletAllHitsRayTest(benchmark::State& state) {
    RayWorld& w = World();
    btDiscreteDynamicsWorld& bullet = PhysicsWorld::Of(w.player.world()).bullet();
    for (auto _ : state)
        for (const Ray3& r : w.rays) {
            const btVector3 from(r.from.x, r.from.y, r.from.z);
            const Vector3 e = r.from + r.dir * RAY_LENGTH;
            const btVector3 to(e.x, e.y, e.z);
            // The callback's arrays start empty for every ray and grow as hits arrive, so Bullet's
            // time includes that growth, while BM_OurRaycastNonAlloc20 writes into a buffer it
            // reuses.
            btCollisionWorld::AllHitsRayResultCallback cb(from, to);
            bullet.rayTest(from, to, cb);
            benchmark::DoNotOptimize(cb.m_hitFractions.size());
        }
    state.counters["rays_per_s"] =
        benchmark::Counter(double(RAYS) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BulletAllHitsRayTest);

// The level of the ray casts (a height field, 300 static boxes, 50 bodies at rest): what a step costs when
// little moves, which is mostly the check of every collider's transform.
void BM_FixedStepStaticLevel(benchmark::State& state) {
    PhysicsWorld& world = PhysicsWorld::Of(World().player.world());
    // One step outside the count, so that work done once after the scene was built or last used
    // does not show up in allocs_per_step.
    world.FixedStep(0.02f);
    const long long before = HeapAllocations();
    for (auto _ : state)
        world.FixedStep(0.02f);
    state.counters["allocs_per_step"] = double(HeapAllocations() - before) / double(state.iterations());
    state.counters["colliders"] = world.colliderCount();
}
BENCHMARK(BM_FixedStepStaticLevel)->Unit(benchmark::kMicrosecond);

// 2,000 static colliders in 200 groups of ten (scenery built from nested prefabs) and 100 bodies that
// spin in place in the air: what a step costs when most of the level does not move.
void BM_FixedStep2000Static100Moving(benchmark::State& state) {
    g_rayWorld.reset();
    Player player;
    for (int g = 0; g < 200; ++g) {
        auto* group = GameObject::Create("group");
        // A grid of 20 columns by 10 rows, 10 units apart: group 47 lands in column 7, row 2, at
        // (70, 0, 20).
        group->transform()->SetPosition(
            Vector3(static_cast<float>(g % 20) * 10.0f, 0.0f, static_cast<float>(g / 20) * 10.0f));
        group->transform()->SetRotation(Quaternion::Euler(0.0f, static_cast<float>(g) * 7.0f, 0.0f));
        for (int k = 0; k < 10; ++k) {
            auto* part = GameObject::Create("part");
            part->transform()->SetParent(group->transform(), false);
            // Set after the parent, because the position is relative to the group. The ten parts
            // form five columns by two rows one unit apart; boxes 0.8 wide leave gaps of 0.2.
            part->transform()->SetLocalPosition(
                Vector3(static_cast<float>(k % 5), 0.5f, static_cast<float>(k / 5)));
            part->AddComponent<BoxCollider>()->SetSize(Vector3(0.8f, 1.0f, 0.8f));
        }
    }
    for (int i = 0; i < 100; ++i) {
        auto* spinner = GameObject::Create("spinner");
        // At height 30, 20 units apart, the spinners touch neither the parts, whose tops are at 1,
        // nor each other, so contacts add nothing to the step.
        spinner->transform()->SetPosition(
            Vector3(static_cast<float>(i % 10) * 20.0f, 30.0f, static_cast<float>(i / 10) * 20.0f));
        spinner->AddComponent<BoxCollider>();
        auto* body = spinner->AddComponent<Rigidbody>();
        body->SetUseGravity(false);
        // Without drag the spin does not die away, so late iterations still move all 100 bodies as
        // the first ones did.
        body->SetAngularDrag(0.0f);
        body->SetAngularVelocity(Vector3(0.0f, 3.0f, 1.0f));
    }
    player.RunFrames(2);
    PhysicsWorld& world = PhysicsWorld::Of(player.world());
    const long long before = AllHeapAllocations();
    for (auto _ : state)
        world.FixedStep(0.02f);
    state.counters["allocs_per_step"] = double(AllHeapAllocations() - before) / double(state.iterations());
    state.counters["colliders"] = world.colliderCount();
}
BENCHMARK(BM_FixedStep2000Static100Moving)->Unit(benchmark::kMicrosecond)->Apply([](auto* b) {
    Repeated(b);
});

// One collider made and destroyed at once, alone in the scene (`beside`: next to another collider).
void ColliderCreateDestroy(benchmark::State& state, bool beside) {
    g_rayWorld.reset();
    Player player;
    // Made once, before the loop, so it stays for the whole run and the timed work is the same in
    // both variants.
    if (beside) GameObject::Create("other")->AddComponent<BoxCollider>();
    for (auto _ : state) {
        auto* go = GameObject::Create("lone");
        go->AddComponent<BoxCollider>();
        // The loop runs no frames, so the object has to go at once. Otherwise the colliders would
        // pile up and the next one would no longer be alone.
        Object::DestroyImmediate(go);
    }
}
void BM_LoneColliderCreateDestroy(benchmark::State& state) {
    ColliderCreateDestroy(state, false);
}
BENCHMARK(BM_LoneColliderCreateDestroy)->Unit(benchmark::kMicrosecond)->Apply([](auto* b) { Repeated(b); });
void BM_ColliderCreateDestroyBesideAnother(benchmark::State& state) {
    ColliderCreateDestroy(state, true);
}
BENCHMARK(BM_ColliderCreateDestroyBesideAnother)->Unit(benchmark::kMicrosecond)->Apply([](auto* b) {
    Repeated(b);
});

// 100 crates resting in a pile, each with a component that hears its contacts: the event delivery.
struct ContactListener : Component {
    // Gives the handler a small effect, so the measured cost is mostly that of the delivery.
    int calls = 0;
    void OnCollisionStay(const Collision&) override { ++calls; }
};

void BM_FixedStepContactEvents(benchmark::State& state) {
    g_rayWorld.reset();
    Player player;
    auto* ground = GameObject::Create("ground");
    // The box is 1 high and centred at -0.5, which puts its top face at height 0.
    ground->transform()->SetPosition(Vector3(0.0f, -0.5f, 0.0f));
    ground->AddComponent<BoxCollider>()->SetSize(Vector3(100.0f, 1.0f, 100.0f));
    for (int i = 0; i < 100; ++i) {
        auto* crate = GameObject::Create("crate");
        // Ten columns of ten crates: crate 23 goes to column 3, layer 2, at (3.15, 2.52, 0).
        crate->transform()->SetPosition(
            Vector3(static_cast<float>(i % 10) * 1.05f, 0.5f + static_cast<float>(i / 10) * 1.01f, 0.0f));
        crate->AddComponent<BoxCollider>();
        crate->AddComponent<Rigidbody>();
        crate->AddComponent<ContactListener>();
    }
    // Lets the crates close the small gaps between layers and come into contact before the count
    // starts.
    player.RunFrames(30);
    PhysicsWorld& world = PhysicsWorld::Of(player.world());
    const long long before = HeapAllocations();
    for (auto _ : state)
        world.FixedStep(0.02f);
    state.counters["allocs_per_step"] = double(HeapAllocations() - before) / double(state.iterations());
}
BENCHMARK(BM_FixedStepContactEvents)->Unit(benchmark::kMicrosecond);

// 40 cars circling on a 200 m height field; each iteration is one fixed step of the physics world.
void BM_FixedStep40WheeledBodies(benchmark::State& state) {
    {
        // One player at a time: the ray world goes first.
        g_rayWorld.reset();
        Player player;
        auto* ground = GameObject::Create("ground");
        ground->transform()->SetPosition(Vector3(-100.0f, 0.0f, -100.0f));
        std::vector<float> heights(129 * 129);
        for (int z = 0; z < 129; ++z)
            for (int x = 0; x < 129; ++x)
                heights[static_cast<std::size_t>(z * 129 + x)] =
                    0.5f + 0.25f * std::sin(x * 0.2f) * std::cos(z * 0.15f);
        ground->AddComponent<TerrainCollider>()->SetHeights(129, 129, heights, Vector3(200.0f, 2.0f, 200.0f));
        // The two corners at positive z come first; the steering below depends on that order.
        const Vector3 corners[4] = {{-0.9f, 0, 1.5f}, {0.9f, 0, 1.5f}, {-0.9f, 0, -1.5f}, {0.9f, 0, -1.5f}};
        for (int i = 0; i < 40; ++i) {
            auto* car = GameObject::Create("car");
            // Eight columns by five rows, 20 units apart: car 13 is in column 5, row 1, at (30, 4,
            // -20). The cars start above the field and drop onto it.
            car->transform()->SetPosition(Vector3(-70.0f + 20.0f * (i % 8), 4.0f, -40.0f + 20.0f * (i / 8)));
            car->AddComponent<Rigidbody>()->SetMass(1500.0f);
            auto* hull = car->AddComponent<BoxCollider>();
            hull->SetSize(Vector3(2.0f, 0.6f, 4.0f));
            // Half the hull's height, so its underside is level with the car's origin and the
            // wheel centres. The wheels, of radius 0.4, reach below it.
            hull->SetCenter(Vector3(0.0f, 0.3f, 0.0f));
            for (int k = 0; k < 4; ++k) {
                auto* w = GameObject::Create("wheel");
                w->transform()->SetParent(car->transform(), false);
                w->transform()->SetLocalPosition(corners[k]);
                auto* wheel = w->AddComponent<WheelCollider>();
                wheel->SetRadius(0.4f);
                // Torque and steering are set once and stay, so the cars keep driving in curves
                // through the timed steps.
                wheel->SetMotorTorque(300.0f);
                if (k < 2) wheel->SetSteerAngle(25.0f);
            }
        }
        player.RunFrames(120); // settle, and let the lists and pair caches grow
        PhysicsWorld& world = PhysicsWorld::Of(player.world());
        const long long before = HeapAllocations();
        for (auto _ : state)
            world.FixedStep(0.02f);
        state.counters["allocs_per_step"] = double(HeapAllocations() - before) / double(state.iterations());
        state.counters["bodies"] = world.bodyCount();
    }
}
BENCHMARK(BM_FixedStep40WheeledBodies)->Unit(benchmark::kMicrosecond);

// Prints the usual console table and also keeps one time per benchmark, which main compares after
// all runs are over.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // When a benchmark is repeated, its single runs are stored one over the other and the
            // mean, reported after them, replaces the last. Median, deviation and the like are
            // skipped, or they would overwrite the mean.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
            // The time is per iteration and in the benchmark's own unit. Benchmarks passed to
            // PrintRatio must therefore keep the default nanoseconds.
            ns[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
};

// Prints nothing if either benchmark has no stored time, for example when a filter left it out,
// and the check on zero avoids a division by it. Times of 110000 and 100000 ns print a ratio of
// 1.10. The target is only shown; missing it does not change the exit code.
void PrintRatio(const RatioReporter& r, const char* ours, const char* theirs, const char* what) {
    auto a = r.ns.find(ours), b = r.ns.find(theirs);
    if (a == r.ns.end() || b == r.ns.end() || b->second <= 0.0) return;
    std::printf("%s: ours %.0f ns, Bullet's %.0f ns per %d rays; ratio %.2f (target at most 1.20)\n", what,
                a->second, b->second, RAYS, a->second / b->second);
}

} // namespace

int main(int argc, char** argv) {
    // Comes before any benchmark builds a world, so that Bullet's allocations are counted from the
    // start.
    CountBulletAllocations();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // The names must match the benchmark functions exactly. After a rename the lookup finds
    // nothing and the line silently disappears from the output.
    PrintRatio(reporter, "BM_OurRaycast", "BM_BulletRayTest", "nearest-hit ray casts");
    PrintRatio(reporter, "BM_OurRaycastNonAlloc20", "BM_BulletAllHitsRayTest", "all-hits ray casts");
    benchmark::Shutdown();
    return 0;
}
