#pragma once

#include "engine/math/Quaternion.h"
#include "engine/math/Ray.h"
#include "engine/math/Vector3.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/physics/RaycastHit.h"

#include <limits>
#include <span>
#include <vector>

namespace Engine {

class Collider;

// The physics scene's settings and queries. Every query takes a layer mask (bit n = layer n, tested
// against each collider's own object layer) and a trigger rule. Queries see the world as the last step
// or SyncTransforms left it, plus colliders and bodies changed through their own setters since.
// Rays longer than the world are cut at its edge. Main thread only.
class Physics {
public:
    static constexpr int IgnoreRaycastLayer = 1 << 2;
    static constexpr int DefaultRaycastLayers = ~IgnoreRaycastLayer;
    static constexpr int AllLayers = -1;
    static constexpr float Infinity = std::numeric_limits<float>::infinity();

    static Vector3 gravity();
    static void SetGravity(const Vector3& value);
    // What UseGlobal means for triggers; true unless set.
    static bool queriesHitTriggers();
    static void SetQueriesHitTriggers(bool value);

    // The collision matrix: whether colliders on the two layers touch. Both directions at once. Throws
    // std::out_of_range naming the argument unless 0 <= layer < 32.
    static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layer1, int layer2);
    // The mask of layers that colliders on `layer` touch.
    static int GetLayerCollisionMask(int layer);

    // Nearest hit along the ray. A zero direction or a negative distance hits nothing.
    static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance = Infinity,
                        int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hitInfo,
                        float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Ray& ray, RaycastHit& hitInfo, float maxDistance = Infinity,
                        int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction::UseGlobal);
    // One hit per collider, the nearest ones when more colliders lie on the ray than `results` holds,
    // written nearest first; returns how many were written. Entries past the count are left as they were.
    static int
    RaycastNonAlloc(const Ray& ray, std::span<RaycastHit> results, float maxDistance = Infinity,
                    int layerMask = DefaultRaycastLayers,
                    QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction::UseGlobal);
    static int
    RaycastNonAlloc(const Vector3& origin, const Vector3& direction, std::span<RaycastHit> results,
                    float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                    QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction::UseGlobal);
    // Every collider on the ray, nearest first.
    static std::vector<RaycastHit>
    RaycastAll(const Ray& ray, float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
               QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction::UseGlobal);

    // The nearest hit on the segment from start to end.
    static bool
    Linecast(const Vector3& start, const Vector3& end, int layerMask = DefaultRaycastLayers,
             QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction::UseGlobal);
    static bool
    Linecast(const Vector3& start, const Vector3& end, RaycastHit& hitInfo,
             int layerMask = DefaultRaycastLayers,
             QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction::UseGlobal);

    // A sphere swept along the ray; the hit distance is how far the sphere's centre travelled. Throws
    // std::invalid_argument naming the radius unless it is positive and finite.
    static bool
    SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hitInfo,
               float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
               QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction::UseGlobal);
    // As RaycastNonAlloc, for a swept sphere.
    static int
    SphereCastNonAlloc(const Vector3& origin, float radius, const Vector3& direction,
                       std::span<RaycastHit> results, float maxDistance = Infinity,
                       int layerMask = DefaultRaycastLayers,
                       QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction::UseGlobal);
    static int
    SphereCastNonAlloc(const Ray& ray, float radius, std::span<RaycastHit> results,
                       float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                       QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction::UseGlobal);

    // Overlap tests: whether any collider touches the volume, or the colliders that do (at most the
    // buffer's length, in no set order; the count is returned).
    static bool
    CheckSphere(const Vector3& position, float radius, int layerMask = DefaultRaycastLayers,
                QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction::UseGlobal);
    static bool
    CheckBox(const Vector3& center, const Vector3& halfExtents,
             const Quaternion& orientation = Quaternion::identity, int layerMask = DefaultRaycastLayers,
             QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction::UseGlobal);
    static int OverlapSphereNonAlloc(
        const Vector3& position, float radius, std::span<Collider*> results, int layerMask = AllLayers,
        QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction::UseGlobal);
    static int
    OverlapBoxNonAlloc(const Vector3& center, const Vector3& halfExtents, std::span<Collider*> results,
                       const Quaternion& orientation = Quaternion::identity, int layerMask = AllLayers,
                       QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction::UseGlobal);
    static std::vector<Collider*>
    OverlapSphere(const Vector3& position, float radius, int layerMask = AllLayers,
                  QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction::UseGlobal);
    static std::vector<Collider*>
    OverlapBox(const Vector3& center, const Vector3& halfExtents,
               const Quaternion& orientation = Quaternion::identity, int layerMask = AllLayers,
               QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction::UseGlobal);

    // World-space triangles of the static solid colliders on the layers of `layerMask` (what a navigation
    // mesh is baked from): three indices into `vertices` per triangle, appended; Cross(b - a, c - a) is a
    // face's front normal, pointing out of boxes, spheres and capsules and up from height fields.
    static void AppendStaticTriangles(int layerMask, std::vector<Vector3>& vertices,
                                      std::vector<int>& indices);

    // Copies transform changes made since the last step into the world, so queries see them now.
    static void SyncTransforms();
};

} // namespace Engine
