#pragma once

#include "engine/math/Vector3.h"
#include "engine/nav/NavMeshPath.h"
#include "engine/scene/Behaviour.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Engine {

class NavMeshData;

// Walks its object over the current navigation mesh (NavMesh::navMeshData) to a destination, once per
// frame: it speeds up by `acceleration` up to `speed`, follows the path's corners, and (with autoBraking)
// slows down to stop at the destination. The agent keeps its own simulated position (`nextPosition`) and
// writes it to the transform when updatePosition is set; place it with Warp.
class NavMeshAgent : public Behaviour {
public:
    float speed() const { return _speed; }
    // Throws std::invalid_argument when negative; the same for the other rates and distances below.
    void SetSpeed(float value);
    float acceleration() const { return _acceleration; }
    void SetAcceleration(float value);
    // Degrees per second.
    float angularSpeed() const { return _angularSpeed; }
    void SetAngularSpeed(float value);
    float stoppingDistance() const { return _stoppingDistance; }
    void SetStoppingDistance(float value);
    bool autoBraking() const { return _autoBraking; }
    void SetAutoBraking(bool value) { _autoBraking = value; }
    bool updatePosition() const { return _updatePosition; }
    void SetUpdatePosition(bool value) { _updatePosition = value; }
    bool updateRotation() const { return _updateRotation; }
    void SetUpdateRotation(bool value) { _updateRotation = value; }

    // Placed on the current mesh (at enable or by Warp) and the mesh still there.
    bool isOnNavMesh() const;
    // Moves the agent at once to the mesh point nearest `position` and clears its path. False, and nothing
    // changes, when there is no mesh point near it.
    bool Warp(const Vector3& position);
    // Plans a path to the mesh point nearest `target` (the nearest reachable one when it cannot be reached)
    // and starts following it unless stopped. False when the agent is not on a mesh or no path exists.
    bool SetDestination(const Vector3& target);
    // The destination of the path being followed, or of the last one set.
    const Vector3& destination() const { return _destination; }
    // Forgets the path; the agent stands still.
    void ResetPath();
    // Stop halts the agent on its path at once; Resume (release) lets it go on.
    bool isStopped() const { return _isStopped; }
    void SetIsStopped(bool value);
    void Stop() { SetIsStopped(true); }
    void Resume() { SetIsStopped(false); }

    bool hasPath() const { return _hasPath; }
    // Paths are planned at once, so never pending.
    bool pathPending() const { return false; }
    NavMeshPathStatus pathStatus() const { return _path.status(); }
    const NavMeshPath& path() const { return _path; }
    // Along the path from the agent to its end; 0 without a path.
    float remainingDistance() const;
    // True from reaching the end of a path (within stoppingDistance) until the next destination, path
    // reset or warp.
    bool hasArrived() const { return _arrived; }
    // The agent's own position on the mesh.
    const Vector3& nextPosition() const { return _position; }
    // The corner the agent is heading for.
    Vector3 steeringTarget() const;
    const Vector3& velocity() const { return _velocity; }

    void OnEnable() override;
    void Update() override;

private:
    bool Place(const Vector3& near);
    bool Plan(const Vector3& from);
    void Advance(float deltaTime);
    void Arrive();
    void WriteTransform(float deltaTime);

    float _speed = 3.5f;
    float _acceleration = 8.0f;
    float _angularSpeed = 120.0f;
    float _stoppingDistance = 0.0f;
    bool _autoBraking = true;
    bool _updatePosition = true;
    bool _updateRotation = true;

    bool _placed = false;
    std::weak_ptr<NavMeshData> _mesh; // the mesh it was placed on
    std::uint32_t _plannedVersion = 0;
    Vector3 _position;
    Vector3 _destination;
    bool _hasDestination = false;
    bool _hasPath = false;
    bool _isStopped = false;
    bool _arrived = false;
    NavMeshPath _path;
    std::size_t _corner = 0; // the corner of _path the agent is heading for
    float _currentSpeed = 0.0f;
    Vector3 _velocity;
};

} // namespace Engine
