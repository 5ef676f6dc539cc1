// What scripts, prefabs and scenes see of navigation.
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshBuildSettings.h"
#include "engine/nav/NavMeshData.h"
#include "engine/nav/NavMeshGeometry.h"
#include "engine/nav/NavMeshHit.h"
#include "engine/nav/NavMeshObstacle.h"
#include "engine/nav/NavMeshPath.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace Engine {

namespace R = Reflect;

namespace {

using PathPtr = std::shared_ptr<NavMeshPath>;
using Hit = R::InOut<NavMeshHit>;

// Turns a script's absent path into an exception that names the calling operation, before anything
// dereferences it. The reference stays valid as long as the caller holds its shared pointer.
NavMeshPath& Required(const PathPtr& path, const char* operation) {
    if (!path) throw std::invalid_argument(std::string(operation) + ": path is absent");
    return *path;
}

} // namespace

// Declares the plain data types that the queries, the builder and the components below take or
// return.
ENGINE_DECLARE(NavRecords) {
    // The quoted names are separate from the C++ enumerators, so renaming an enumerator leaves the
    // outside name as it was, while changing a string changes what users must write.
    R::Enum<NavMeshPathStatus>("Engine.NavMeshPathStatus")
        .Value("PathComplete", NavMeshPathStatus::PathComplete)
        .Value("PathPartial", NavMeshPathStatus::PathPartial)
        .Value("PathInvalid", NavMeshPathStatus::PathInvalid);
    R::Enum<NavMeshObstacleShape>("Engine.NavMeshObstacleShape")
        .Value("Capsule", NavMeshObstacleShape::Capsule)
        .Value("Box", NavMeshObstacleShape::Box);

    // Declared as a value, unlike the path below, which is why the queries take it through the
    // InOut wrapper to get their result back to the caller.
    R::Value<NavMeshHit>("Engine.NavMeshHit")
        .Constructor<>()
        .Field<&NavMeshHit::position>("position")
        .Field<&NavMeshHit::normal>("normal")
        .Field<&NavMeshHit::distance>("distance")
        .Field<&NavMeshHit::mask>("mask")
        .Field<&NavMeshHit::hit>("hit");

    // A path is filled in place by the queries, so scripts hold it by reference.
    R::Record<NavMeshPath>("Engine.NavMeshPath")
        .Constructor<>()
        .Property<&NavMeshPath::corners>("corners")
        .Property<&NavMeshPath::status>("status")
        .Method<&NavMeshPath::ClearCorners>("ClearCorners");

    using S = NavMeshBuildSettings;
    // Fields bind straight to the members with no setter in between, unlike the properties of the
    // agent and the obstacle.
    R::Value<S>("Engine.NavMeshBuildSettings")
        .Constructor<>()
        .Field<&S::agentRadius>("agentRadius")
        .Field<&S::agentHeight>("agentHeight")
        .Field<&S::agentClimb>("agentClimb")
        .Field<&S::agentSlope>("agentSlope")
        .Field<&S::voxelSize>("voxelSize")
        .Field<&S::minRegionArea>("minRegionArea")
        .Field<&S::tileSize>("tileSize");

    using G = NavMeshGeometry;
    // A member pointer carries no default arguments. The lambdas therefore supply the short forms
    // of AddBox and AddPlane, letting C++ fill in the rotation, while the member pointers expose
    // the full forms under the same names.
    R::Record<G>("Engine.NavMeshGeometry")
        .Constructor<>()
        .Method<&G::AddTriangles>("AddTriangles", {"vertices", "indices"})
        .Method("AddBox", [](G& g, const Vector3& c, const Vector3& s) { g.AddBox(c, s); },
                {"center", "size"})
        .Method<&G::AddBox>("AddBox", {"center", "size", "rotation"})
        .Method("AddPlane", [](G& g, const Vector3& c, float x, float z) { g.AddPlane(c, x, z); },
                {"center", "sizeX", "sizeZ"})
        .Method<&G::AddPlane>("AddPlane", {"center", "sizeX", "sizeZ", "rotation"})
        .Method<&G::Clear>("Clear")
        .Property<&G::triangleCount>("triangleCount");
}

// Here G is a shared pointer to the geometry, not the geometry type itself as in the block above,
// so it can be null and has to be checked before use.
ENGINE_DECLARE(NavMeshes) {
    using D = NavMeshData;
    using G = std::shared_ptr<NavMeshGeometry>;
    // No constructor is listed; the two Build forms are how this declaration offers new data. The
    // counts and settings have getters without setters.
    R::Record<D>("Engine.NavMeshData")
        .NoFactory()
        .Static("Build",
                [](G geometry, const NavMeshBuildSettings& settings) {
                    // Checked before the dereference below, so an absent source reaches the caller
                    // as an exception with a readable message. The by-value pointer keeps the
                    // geometry alive until Build returns.
                    if (!geometry) throw std::invalid_argument("NavMeshData.Build: source is absent");
                    return D::Build(*geometry, settings);
                },
                {"source", "settings"})
        .Static("Build",
                [](G geometry) {
                    // The form without settings needs its own check, as it calls the one-argument
                    // Build directly and does not pass through the other lambda.
                    if (!geometry) throw std::invalid_argument("NavMeshData.Build: source is absent");
                    return D::Build(*geometry);
                },
                {"source"})
        .Property<&D::settings>("settings")
        .Property<&D::polygonCount>("polygonCount")
        .Property<&D::tileCount>("tileCount")
        .StaticField<&D::WALKABLE_AREA_MASK>("WALKABLE_AREA_MASK");

    // Assigning the navMeshData property and calling SetNavMeshData run the same function, so both
    // spellings have the same effect. The query wrappers below exist to adapt the path and hit
    // arguments.
    R::Static<NavMesh>("Engine.NavMesh")
        .StaticField<&NavMesh::AllAreas>("AllAreas")
        .StaticProperty<&NavMesh::navMeshData, &NavMesh::SetNavMeshData>("navMeshData")
        .Static<&NavMesh::SetNavMeshData>("SetNavMeshData", {"data"})
        .Static<&NavMesh::RemoveAllNavMeshData>("RemoveAllNavMeshData")
        .Static("CalculatePath",
                [](const Vector3& source, const Vector3& target, int areaMask, PathPtr path) {
                    // The path must come from the caller: one created here would be lost, because
                    // only the return value of the query goes back. The argument is dereferenced
                    // after the null check in Required.
                    return NavMesh::CalculatePath(source, target, areaMask,
                                                  Required(path, "NavMesh.CalculatePath"));
                },
                {"sourcePosition", "targetPosition", "areaMask", "path"})
        // The hit is passed in and comes back as the second result: `local found, hit = ...`.
        .Static("SamplePosition",
                [](const Vector3& source, Hit& hit, float maxDistance, int areaMask) {
                    // The query receives the wrapped hit itself and not a copy, so what it writes
                    // is there for the wrapper to hand back. maxDistance comes before areaMask.
                    return NavMesh::SamplePosition(source, hit.value, maxDistance, areaMask);
                },
                {"sourcePosition", "hit", "maxDistance", "areaMask"})
        .Static("Raycast",
                [](const Vector3& source, const Vector3& target, Hit& hit, int areaMask) {
                    // The hit is third here, after the target, but second in the other two hit
                    // queries. The list of names follows the order of the lambda's parameters, so
                    // change both together.
                    return NavMesh::Raycast(source, target, hit.value, areaMask);
                },
                {"sourcePosition", "targetPosition", "hit", "areaMask"})
        .Static("FindClosestEdge",
                [](const Vector3& source, Hit& hit, int areaMask) {
                    return NavMesh::FindClosestEdge(source, hit.value, areaMask);
                },
                {"sourcePosition", "hit", "areaMask"});
}

// Declares the two components. Authored() comes straight after the property it belongs to, so a
// property inserted between the two would take over the mark.
ENGINE_DECLARE(NavComponents) {
    using A = NavMeshAgent;
    // The seven tuning properties are marked Authored; isStopped has a setter but no mark, and the
    // rest is runtime state without setters. A new goal goes through SetDestination, since
    // destination is read-only. Each read of path allocates a fresh copy, so fetch it once before
    // looping over its corners; calling ClearCorners on that copy leaves the agent's own path
    // alone.
    DeclareComponent<A>("Engine.NavMeshAgent")
        .Base<Behaviour>()
        .Property<&A::speed, &A::SetSpeed>("speed")
        .Authored()
        .Property<&A::acceleration, &A::SetAcceleration>("acceleration")
        .Authored()
        .Property<&A::angularSpeed, &A::SetAngularSpeed>("angularSpeed")
        .Authored()
        .Property<&A::stoppingDistance, &A::SetStoppingDistance>("stoppingDistance")
        .Authored()
        .Property<&A::autoBraking, &A::SetAutoBraking>("autoBraking")
        .Authored()
        .Property<&A::updatePosition, &A::SetUpdatePosition>("updatePosition")
        .Authored()
        .Property<&A::updateRotation, &A::SetUpdateRotation>("updateRotation")
        .Authored()
        .Property<&A::isStopped, &A::SetIsStopped>("isStopped")
        .Property<&A::isOnNavMesh>("isOnNavMesh")
        .Property<&A::destination>("destination")
        .Property<&A::hasPath>("hasPath")
        .Property<&A::pathPending>("pathPending")
        .Property<&A::pathStatus>("pathStatus")
        // A copy: the agent re-plans its own path whenever the mesh changes.
        .Property("path", [](const A& a) { return std::make_shared<NavMeshPath>(a.path()); })
        .Property<&A::remainingDistance>("remainingDistance")
        .Property<&A::hasArrived>("hasArrived")
        .Property<&A::nextPosition>("nextPosition")
        .Property<&A::steeringTarget>("steeringTarget")
        .Property<&A::velocity>("velocity")
        .Method<&A::Warp>("Warp", {"newPosition"})
        .Method<&A::SetDestination>("SetDestination", {"target"})
        .Method<&A::ResetPath>("ResetPath")
        .Method<&A::Stop>("Stop")
        .Method<&A::Resume>("Resume");

    using O = NavMeshObstacle;
    // Unlike the agent, this component exposes settings alone: each property has a setter and the
    // Authored mark. shape takes the NavMeshObstacleShape values declared in NavRecords, and the
    // dimensions of both shapes are exposed whichever one is chosen.
    DeclareComponent<O>("Engine.NavMeshObstacle")
        .Base<Behaviour>()
        .Property<&O::shape, &O::SetShape>("shape")
        .Authored()
        .Property<&O::center, &O::SetCenter>("center")
        .Authored()
        .Property<&O::size, &O::SetSize>("size")
        .Authored()
        .Property<&O::radius, &O::SetRadius>("radius")
        .Authored()
        .Property<&O::height, &O::SetHeight>("height")
        .Authored()
        .Property<&O::carvingMoveThreshold, &O::SetCarvingMoveThreshold>("carvingMoveThreshold")
        .Authored();
}

} // namespace Engine
