/*
 * Answers physics queries and holds the settings that the worlds share: gravity, the trigger
 * default and the layer matrix. The settings are globals that can be changed with no world
 * present; a change to gravity or to a layer pair is then pushed out to the worlds. A query turns
 * its trigger rule into a bool and hands the work to the current world, giving false, zero or an
 * empty vector when there is none. Forms that return a vector first fill the world's scratch
 * through the NonAlloc forms. The declaration at the end offers the calls to scripts.
 */
#include "engine/physics/Physics.h"

#include "engine/core/MainThread.h"
#include "engine/physics/PhysicsSettings.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/ShapeColliders.h"
#include "engine/reflect/Declare.h"

#include <cmath>
#include <iterator>
#include <stdexcept>
#include <string>

namespace Engine {

namespace {

// A layer is used both as an index into the masks and as a bit number in a 32-bit mask; shifting
// such a value by 32 or more, or by a negative count, is undefined.
void CheckLayer(int layer, const char* name) {
    if (layer < 0 || layer >= 32)
        throw std::out_of_range(std::string("Physics: ") + name + " must be a layer from 0 to 31, got " +
                                std::to_string(layer));
}

// Written as !(radius > 0) and not as radius <= 0 so that NaN, for which both tests are false, is
// refused too; isfinite then catches positive infinity.
void CheckRadius(float radius) {
    if (!(radius > 0.0f) || !std::isfinite(radius))
        throw std::invalid_argument("Physics: radius must be positive and finite, got " +
                                    std::to_string(radius));
}

// The global is read when the query is made, so a change to queriesHitTriggers applies to the next
// UseGlobal query without any refresh. Collide gives true and Ignore gives false, whatever the
// global says.
bool HitTriggers(QueryTriggerInteraction rule) {
    return rule == QueryTriggerInteraction::UseGlobal ? detail::g_queriesHitTriggers
                                                      : rule == QueryTriggerInteraction::Collide;
}

// Queries go to the current world's physics; without one there is nothing to hit.
PhysicsWorld* TheWorld() {
    ENGINE_ASSERT_MAIN_THREAD();
    return PhysicsWorld::Current();
}

} // namespace

Vector3 Physics::gravity() {
    return detail::g_gravity;
}

void Physics::SetGravity(const Vector3& value) {
    detail::g_gravity = value;
    // The refresh is passed no value, so the global must already hold the new gravity when it
    // runs.
    PhysicsWorld::RefreshAllGravity();
}

bool Physics::queriesHitTriggers() {
    return detail::g_queriesHitTriggers;
}

void Physics::SetQueriesHitTriggers(bool value) {
    detail::g_queriesHitTriggers = value;
}

// A set bit means that the two layers collide, so ignoring clears it. The pair is written to both
// rows to keep the matrix symmetric: ignoring 8 and 10 clears bit 10 of row 8 and bit 8 of row 10.
// Both layers are checked before anything is written, so a throw changes nothing.
void Physics::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
    CheckLayer(layer1, "layer1");
    CheckLayer(layer2, "layer2");
    const bool was = GetIgnoreLayerCollision(layer1, layer2);
    auto set = [ignore](int row, int column) {
        // Handled as unsigned because layer 31 uses the sign bit of the stored int.
        unsigned bits = static_cast<unsigned>(detail::g_layerCollisionMasks[row]);
        bits = ignore ? bits & ~(1u << column) : bits | (1u << column);
        detail::g_layerCollisionMasks[row] = static_cast<int>(bits);
    };
    set(layer1, layer2);
    set(layer2, layer1);
    // The old setting had to be read before the writes; thanks to it, repeating a call with the
    // same setting costs no filter refresh.
    if (was != ignore) PhysicsWorld::RefreshAllFilters();
}

bool Physics::GetIgnoreLayerCollision(int layer1, int layer2) {
    CheckLayer(layer1, "layer1");
    CheckLayer(layer2, "layer2");
    return ((detail::g_layerCollisionMasks[layer1] >> layer2) & 1) == 0;
}

int Physics::GetLayerCollisionMask(int layer) {
    CheckLayer(layer, "layer");
    return detail::g_layerCollisionMasks[layer];
}

// Passes a null hit record, for callers that need only a yes or no.
bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                      QueryTriggerInteraction rule) {
    PhysicsWorld* world = TheWorld();
    return world &&
           world->RaycastClosest(origin, direction, maxDistance, layerMask, HitTriggers(rule), nullptr);
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hitInfo, float maxDistance,
                      int layerMask, QueryTriggerInteraction rule) {
    // Cleared before the world is looked up, so a miss or a missing world cannot leave the details
    // of an earlier hit in a reused record.
    hitInfo.Clear();
    PhysicsWorld* world = TheWorld();
    return world &&
           world->RaycastClosest(origin, direction, maxDistance, layerMask, HitTriggers(rule), &hitInfo);
}

bool Physics::Raycast(const Ray& ray, RaycastHit& hitInfo, float maxDistance, int layerMask,
                      QueryTriggerInteraction rule) {
    return Raycast(ray.origin, ray.direction, hitInfo, maxDistance, layerMask, rule);
}

int Physics::RaycastNonAlloc(const Ray& ray, std::span<RaycastHit> results, float maxDistance, int layerMask,
                             QueryTriggerInteraction rule) {
    return RaycastNonAlloc(ray.origin, ray.direction, results, maxDistance, layerMask, rule);
}

int Physics::RaycastNonAlloc(const Vector3& origin, const Vector3& direction, std::span<RaycastHit> results,
                             float maxDistance, int layerMask, QueryTriggerInteraction rule) {
    PhysicsWorld* world = TheWorld();
    return world ? world->RaycastAll(origin, direction, maxDistance, layerMask, HitTriggers(rule),
                                     results.data(), static_cast<int>(results.size()))
                 : 0;
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, int layerMask,
                                            QueryTriggerInteraction rule) {
    PhysicsWorld* world = TheWorld();
    if (!world) return {};
    // Collected in the world's scratch, so only the result is allocated.
    std::span<RaycastHit> scratch = world->HitScratch();
    // The nested call takes the span's size as its limit, so the result holds no more hits than
    // the scratch has room for.
    const auto count = static_cast<std::size_t>(RaycastNonAlloc(ray, scratch, maxDistance, layerMask, rule));
    // The hits are moved, not copied, which leaves the first count scratch entries moved-from
    // until a later query writes them again. The returned vector owns its elements, so reusing the
    // scratch does not disturb it.
    std::vector<RaycastHit> hits(
        std::make_move_iterator(scratch.begin()),
        std::make_move_iterator(scratch.begin() + static_cast<std::ptrdiff_t>(count)));
    return hits;
}

bool Physics::Linecast(const Vector3& start, const Vector3& end, int layerMask,
                       QueryTriggerInteraction rule) {
    RaycastHit ignored;
    return Linecast(start, end, ignored, layerMask, rule);
}

bool Physics::Linecast(const Vector3& start, const Vector3& end, RaycastHit& hitInfo, int layerMask,
                       QueryTriggerInteraction rule) {
    // d keeps its full length, and that length is also the reach: from (0, 0, 0) to (3, 0, 4) the
    // direction is (3, 0, 4) and maxDistance is 5. Equal points give a zero direction and a reach
    // of 0.
    const Vector3 d = end - start;
    return Raycast(start, d, hitInfo, d.magnitude(), layerMask, rule);
}

bool Physics::SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hitInfo,
                         float maxDistance, int layerMask, QueryTriggerInteraction rule) {
    // Runs ahead of the radius check, so hitInfo is cleared even when the call throws.
    hitInfo.Clear();
    // Viewing the one record as a span of length 1 limits the multi-hit cast to a single result;
    // which hit that is rests with SphereCastAll.
    return SphereCastNonAlloc(origin, radius, direction, std::span<RaycastHit>(&hitInfo, 1), maxDistance,
                              layerMask, rule) > 0;
}

int Physics::SphereCastNonAlloc(const Vector3& origin, float radius, const Vector3& direction,
                                std::span<RaycastHit> results, float maxDistance, int layerMask,
                                QueryTriggerInteraction rule) {
    // Checked before the world lookup, so a bad radius throws whether or not a world exists.
    CheckRadius(radius);
    PhysicsWorld* world = TheWorld();
    return world ? world->SphereCastAll(origin, radius, direction, maxDistance, layerMask, HitTriggers(rule),
                                        results.data(), static_cast<int>(results.size()))
                 : 0;
}

int Physics::SphereCastNonAlloc(const Ray& ray, float radius, std::span<RaycastHit> results,
                                float maxDistance, int layerMask, QueryTriggerInteraction rule) {
    return SphereCastNonAlloc(ray.origin, radius, ray.direction, results, maxDistance, layerMask, rule);
}

// The radius goes to Overlap as three equal half extents, with identity because turning a sphere
// changes nothing. The callback's return value says whether to go on: any = true is an assignment,
// negated to false, so the search ends at the first collider.
bool Physics::CheckSphere(const Vector3& position, float radius, int layerMask,
                          QueryTriggerInteraction rule) {
    CheckRadius(radius);
    bool any = false;
    if (PhysicsWorld* world = TheWorld())
        world->Overlap(true, position, Vector3(radius, radius, radius), Quaternion::identity, layerMask,
                       HitTriggers(rule), [&](Collider*) { return !(any = true); });
    return any;
}

// The false passed first to Overlap selects a box, for which the orientation matters; the search
// ends at the first collider, as in CheckSphere.
bool Physics::CheckBox(const Vector3& center, const Vector3& halfExtents, const Quaternion& orientation,
                       int layerMask, QueryTriggerInteraction rule) {
    bool any = false;
    if (PhysicsWorld* world = TheWorld())
        world->Overlap(false, center, halfExtents, orientation, layerMask, HitTriggers(rule),
                       [&](Collider*) { return !(any = true); });
    return any;
}

namespace {

// Stores each collider once, even if Overlap reports it again: a repeat returns true, to go on
// without using a slot. With room for two and the reports A, A, B, A takes slot 0, the repeat is
// skipped, B takes slot 1, and count 2 is no longer below 2, so the search stops. Each report
// scans the colliders stored so far, so large results cost more per collider.
int Fill(std::span<Collider*> results, bool sphere, const Vector3& center, const Vector3& half,
         const Quaternion& orientation, int layerMask, bool triggers) {
    int count = 0;
    PhysicsWorld* world = TheWorld();
    // The empty test protects the callback, which stores before it compares count with the size.
    // It follows TheWorld, so the main-thread assertion covers an empty buffer too.
    if (results.empty() || !world) return 0;
    world->Overlap(sphere, center, half, orientation, layerMask, triggers, [&](Collider* c) {
        for (int i = 0; i < count; ++i)
            if (results[static_cast<std::size_t>(i)] == c) return true;
        results[static_cast<std::size_t>(count++)] = c;
        return count < static_cast<int>(results.size());
    });
    return count;
}

} // namespace

int Physics::OverlapSphereNonAlloc(const Vector3& position, float radius, std::span<Collider*> results,
                                   int layerMask, QueryTriggerInteraction rule) {
    CheckRadius(radius);
    return Fill(results, true, position, Vector3(radius, radius, radius), Quaternion::identity, layerMask,
                HitTriggers(rule));
}

int Physics::OverlapBoxNonAlloc(const Vector3& center, const Vector3& halfExtents,
                                std::span<Collider*> results, const Quaternion& orientation, int layerMask,
                                QueryTriggerInteraction rule) {
    return Fill(results, false, center, halfExtents, orientation, layerMask, HitTriggers(rule));
}

namespace {

// Collected in the world's scratch, so only the result is allocated.
template <class Query> std::vector<Collider*> Collect(Query query) {
    // query is a callable that fills the span it is given and returns how many entries it wrote.
    // It is not run at all when there is no current world.
    PhysicsWorld* world = TheWorld();
    if (!world) return {};
    std::span<Collider*> scratch = world->ColliderScratch();
    // Fill stops when the buffer is full, so count cannot pass the span's size and begin() + count
    // stays in range. The pointers are copied out, so the vector does not change when the scratch
    // is used again.
    const auto count = static_cast<std::ptrdiff_t>(query(scratch));
    return std::vector<Collider*>(scratch.begin(), scratch.begin() + count);
}

} // namespace

std::vector<Collider*> Physics::OverlapSphere(const Vector3& position, float radius, int layerMask,
                                              QueryTriggerInteraction rule) {
    return Collect([&](std::span<Collider*> found) {
        return OverlapSphereNonAlloc(position, radius, found, layerMask, rule);
    });
}

std::vector<Collider*> Physics::OverlapBox(const Vector3& center, const Vector3& halfExtents,
                                           const Quaternion& orientation, int layerMask,
                                           QueryTriggerInteraction rule) {
    return Collect([&](std::span<Collider*> found) {
        return OverlapBoxNonAlloc(center, halfExtents, found, orientation, layerMask, rule);
    });
}

void Physics::AppendStaticTriangles(int layerMask, std::vector<Vector3>& vertices,
                                    std::vector<int>& indices) {
    // Transforms are synced first, so that objects moved since the last sync give triangles at
    // their present place. With no current world both vectors stay as they were.
    if (PhysicsWorld* world = TheWorld()) {
        world->SyncTransforms();
        world->AppendStaticTriangles(layerMask, vertices, indices);
    }
}

void Physics::SyncTransforms() {
    if (PhysicsWorld* world = TheWorld()) world->SyncTransforms();
}

} // namespace Engine

namespace {
namespace R = Engine::Reflect;
using namespace Engine;
using QTI = QueryTriggerInteraction;
using Hits = std::span<RaycastHit>; // the caller's buffer, written in place

// A function pointer carries no default arguments, so the shorter script forms are lambdas, one
// for each argument count, that leave the rest to the defaults of the C++ declaration. A changed
// default therefore reaches them by itself, while a new parameter needs a further lambda. The C++
// Raycast and Linecast without a hit record are not declared here.
ENGINE_DECLARE(Physics) {
    // The strings are the names scripts use, spelled apart from the enumerators, so renaming an
    // enumerator leaves the script name as it was.
    R::Enum<ForceMode>("Engine.ForceMode")
        .Value("Force", ForceMode::Force)
        .Value("Impulse", ForceMode::Impulse)
        .Value("VelocityChange", ForceMode::VelocityChange)
        .Value("Acceleration", ForceMode::Acceleration);
    R::Enum<QTI>("Engine.QueryTriggerInteraction")
        .Value("UseGlobal", QTI::UseGlobal)
        .Value("Ignore", QTI::Ignore)
        .Value("Collide", QTI::Collide);
    // Scripts always get the hit back as an extra result; hit buffers are written in place.
    R::Static<Physics>("Engine.Physics")
        .StaticField<&Physics::IgnoreRaycastLayer>("IgnoreRaycastLayer")
        .StaticField<&Physics::DefaultRaycastLayers>("DefaultRaycastLayers")
        .StaticField<&Physics::AllLayers>("AllLayers")
        .StaticProperty<&Physics::gravity, &Physics::SetGravity>("gravity")
        .StaticProperty<&Physics::queriesHitTriggers, &Physics::SetQueriesHitTriggers>("queriesHitTriggers")
        .Static("IgnoreLayerCollision", [](int a, int b) { Physics::IgnoreLayerCollision(a, b); })
        .Static<&Physics::IgnoreLayerCollision>("IgnoreLayerCollision", {"layer1", "layer2", "ignore"})
        .Static<&Physics::GetIgnoreLayerCollision>("GetIgnoreLayerCollision", {"layer1", "layer2"})
        .Static<&Physics::GetLayerCollisionMask>("GetLayerCollisionMask", {"layer"})
        .Static("Raycast", [](const Vector3& o, const Vector3& d,
                              RaycastHit& hit) { return Physics::Raycast(o, d, hit); })
        .Static("Raycast", [](const Vector3& o, const Vector3& d, RaycastHit& hit,
                              float max) { return Physics::Raycast(o, d, hit, max); })
        .Static("Raycast", [](const Vector3& o, const Vector3& d, RaycastHit& hit, float max,
                              int mask) { return Physics::Raycast(o, d, hit, max, mask); })
        .Static("Raycast", [](const Vector3& o, const Vector3& d, RaycastHit& hit, float max, int mask,
                              QTI rule) { return Physics::Raycast(o, d, hit, max, mask, rule); })
        .Static("Raycast", [](const Ray& ray, RaycastHit& hit) { return Physics::Raycast(ray, hit); })
        .Static("Raycast",
                [](const Ray& ray, RaycastHit& hit, float max) { return Physics::Raycast(ray, hit, max); })
        .Static("Raycast", [](const Ray& ray, RaycastHit& hit, float max,
                              int mask) { return Physics::Raycast(ray, hit, max, mask); })
        .Static("Raycast", [](const Ray& ray, RaycastHit& hit, float max, int mask,
                              QTI rule) { return Physics::Raycast(ray, hit, max, mask, rule); })
        .Static("RaycastNonAlloc",
                [](const Ray& ray, Hits hits, float max, int mask) {
                    // No rule is passed, so the default one applies.
                    return Physics::RaycastNonAlloc(ray, hits, max, mask);
                })
        .Static("RaycastNonAlloc",
                [](const Ray& ray, Hits hits, float max, int mask, QTI rule) {
                    return Physics::RaycastNonAlloc(ray, hits, max, mask, rule);
                })
        .Static("RaycastNonAlloc",
                [](const Vector3& o, const Vector3& d, Hits hits, float max, int mask, QTI rule) {
                    // Takes origin and direction in place of a ray, and the argument types pick
                    // the matching C++ overload.
                    return Physics::RaycastNonAlloc(o, d, hits, max, mask, rule);
                })
        .Static("RaycastAll", [](const Ray& ray) { return Physics::RaycastAll(ray); })
        .Static("RaycastAll", [](const Ray& ray, float max) { return Physics::RaycastAll(ray, max); })
        .Static("RaycastAll",
                [](const Ray& ray, float max, int mask) { return Physics::RaycastAll(ray, max, mask); })
        .Static("RaycastAll", [](const Ray& ray, float max, int mask,
                                 QTI rule) { return Physics::RaycastAll(ray, max, mask, rule); })
        .Static("Linecast", [](const Vector3& a, const Vector3& b,
                               RaycastHit& hit) { return Physics::Linecast(a, b, hit); })
        .Static("Linecast", [](const Vector3& a, const Vector3& b, RaycastHit& hit,
                               int mask) { return Physics::Linecast(a, b, hit, mask); })
        .Static("Linecast", [](const Vector3& a, const Vector3& b, RaycastHit& hit, int mask,
                               QTI rule) { return Physics::Linecast(a, b, hit, mask, rule); })
        .Static("SphereCast", [](const Vector3& o, float r, const Vector3& d, RaycastHit& hit,
                                 float max) { return Physics::SphereCast(o, r, d, hit, max); })
        .Static("SphereCast", [](const Vector3& o, float r, const Vector3& d, RaycastHit& hit, float max,
                                 int mask) { return Physics::SphereCast(o, r, d, hit, max, mask); })
        .Static("SphereCast",
                [](const Vector3& o, float r, const Vector3& d, RaycastHit& hit, float max, int mask,
                   QTI rule) { return Physics::SphereCast(o, r, d, hit, max, mask, rule); })
        .Static("SphereCastNonAlloc",
                [](const Vector3& o, float r, const Vector3& d, Hits hits, float max, int mask, QTI rule) {
                    // The only form declared for this call, so scripts have to give every
                    // argument, the trigger rule included.
                    return Physics::SphereCastNonAlloc(o, r, d, hits, max, mask, rule);
                })
        .Static("CheckSphere",
                [](const Vector3& p, float r, int mask) { return Physics::CheckSphere(p, r, mask); })
        .Static("CheckSphere", [](const Vector3& p, float r, int mask,
                                  QTI rule) { return Physics::CheckSphere(p, r, mask, rule); })
        .Static("CheckBox", [](const Vector3& c, const Vector3& h, const Quaternion& q,
                               int mask) { return Physics::CheckBox(c, h, q, mask); })
        .Static("OverlapSphere", [](const Vector3& p, float r) { return Physics::OverlapSphere(p, r); })
        .Static("OverlapSphere",
                [](const Vector3& p, float r, int mask) { return Physics::OverlapSphere(p, r, mask); })
        .Static("OverlapBox", [](const Vector3& c, const Vector3& h, const Quaternion& q,
                                 int mask) { return Physics::OverlapBox(c, h, q, mask); })
        .Static<&Physics::SyncTransforms>("SyncTransforms");
}

} // namespace
