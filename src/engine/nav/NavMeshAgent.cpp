/*
 * Moves an agent along the corners of a path, keeping its own position and writing the transform
 * from it at the end of an update. SetDestination places the agent if needed and calls Plan;
 * Update then checks the mesh and its version, plans again where a change calls for it, and runs
 * Advance, which ends in Arrive at the end of the path. Place and Plan record the mesh version in
 * _plannedVersion, which Update compares to notice rebuilt tiles. The agent holds the mesh weakly
 * and does not keep it alive.
 */
#include "engine/nav/NavMeshAgent.h"
#include "engine/loop/Time.h"
#include "engine/math/Quaternion.h"
#include "engine/nav/NavArgument.h"
#include "engine/nav/NavMesh.h"
#include "engine/scene/Transform.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace Engine {

namespace {

float NonNegative(float value, const char* property) {
    return NonNegativeArgument(value, "NavMeshAgent", property);
}

// How far from the mesh a position may be for the agent to be placed on it.
float PlacementReach(const NavMeshData& mesh) {
    // A height of 2 gives a reach of 4, while a height of 0.5 still gets the minimum of 2.
    return std::max(2.0f, 2.0f * mesh.settings().agentHeight);
}

} // namespace

void NavMeshAgent::SetSpeed(float value) {
    _speed = NonNegative(value, "speed");
}
void NavMeshAgent::SetAcceleration(float value) {
    _acceleration = NonNegative(value, "acceleration");
}
void NavMeshAgent::SetAngularSpeed(float value) {
    _angularSpeed = NonNegative(value, "angularSpeed");
}
void NavMeshAgent::SetStoppingDistance(float value) {
    _stoppingDistance = NonNegative(value, "stoppingDistance");
}

bool NavMeshAgent::isOnNavMesh() const {
    const std::shared_ptr<NavMeshData>& current = NavMesh::navMeshData();
    // lock gives null once the mesh is gone, so a removed or replaced mesh counts as off the mesh
    // without the agent being told.
    return _placed && current && _mesh.lock() == current;
}

bool NavMeshAgent::Place(const Vector3& near) {
    const std::shared_ptr<NavMeshData>& mesh = NavMesh::navMeshData();
    NavMeshHit hit;
    if (!mesh || !mesh->SamplePosition(near, hit, PlacementReach(*mesh), NavMesh::AllAreas)) return false;
    _position = hit.position;
    _mesh = mesh;
    _placed = true;
    // Read after SamplePosition, because that query may itself rebuild tiles and raise the
    // version.
    _plannedVersion = mesh->version();
    return true;
}

bool NavMeshAgent::Warp(const Vector3& position) {
    if (!Place(position)) return false;
    ResetPath();
    if (_updatePosition) transform()->SetPosition(_position);
    return true;
}

bool NavMeshAgent::SetDestination(const Vector3& target) {
    if (!isOnNavMesh() && !Place(_placed ? _position : transform()->position())) return false;
    _destination = target;
    _hasDestination = true;
    _arrived = false;
    return Plan(_position);
}

bool NavMeshAgent::Plan(const Vector3& from) {
    const std::shared_ptr<NavMeshData>& mesh = NavMesh::navMeshData();
    _corner = 0;
    _hasPath = mesh && mesh->CalculatePath(from, _destination, NavMesh::AllAreas, _path);
    if (mesh) _plannedVersion = mesh->version();
    if (!_hasPath) {
        _velocity = Vector3::zero;
        _currentSpeed = 0;
    }
    return _hasPath;
}

void NavMeshAgent::ResetPath() {
    _hasPath = false;
    _hasDestination = false;
    _arrived = false;
    _path.ClearCorners();
    _corner = 0;
    _velocity = Vector3::zero;
    _currentSpeed = 0;
}

void NavMeshAgent::SetIsStopped(bool value) {
    _isStopped = value;
    if (value) {
        _velocity = Vector3::zero;
        _currentSpeed = 0;
    }
}

float NavMeshAgent::remainingDistance() const {
    if (!_hasPath) return 0;
    const std::vector<Vector3>& corners = _path.corners();
    float distance = 0;
    Vector3 at = _position;
    for (std::size_t i = _corner; i < corners.size(); ++i) {
        distance += Vector3::Distance(at, corners[i]);
        at = corners[i];
    }
    return distance;
}

Vector3 NavMeshAgent::steeringTarget() const {
    if (_hasPath && _corner < _path.corners().size()) return _path.corners()[_corner];
    return _position;
}

void NavMeshAgent::OnEnable() {
    Place(transform()->position());
}

void NavMeshAgent::Update() {
    const std::shared_ptr<NavMeshData>& mesh = NavMesh::navMeshData();
    if (!mesh) {
        // Dropping _placed makes the next mesh be searched from the transform and not from the old
        // _position.
        _placed = false;
        _velocity = Vector3::zero;
        return;
    }
    if (_mesh.lock() != mesh || !_placed) {
        // A new mesh (or the first one): stand on it where the agent was, and plan again on it.
        if (!Place(_placed ? _position : transform()->position())) {
            _placed = false;
            return;
        }
        if (_hasDestination && !_arrived) Plan(_position);
    }
    mesh->Refresh();
    if (mesh->version() != _plannedVersion) {
        _plannedVersion = mesh->version();
        if (_hasPath) Plan(_position); // obstacles changed: go around them
    }
    const float deltaTime = Time::deltaTime();
    if (_hasPath && !_isStopped && deltaTime > 0) Advance(deltaTime);
    WriteTransform(deltaTime);
}

void NavMeshAgent::Advance(float deltaTime) {
    const float toGo = remainingDistance() - _stoppingDistance;
    if (toGo <= 1e-4f) {
        Arrive();
        return;
    }
    // Stopping from speed v takes v * v / (2 * acceleration), so the root is the highest speed
    // that still stops in time. With acceleration 8 and speed 3.5, 1 m to go allows 4 and the
    // limit stays 3.5; at 0.25 m it is 2.
    const float wanted = _autoBraking ? std::min(_speed, std::sqrt(2.0f * _acceleration * toGo)) : _speed;
    // Speeding up is limited by the acceleration; braking follows the curve that stops at the end.
    _currentSpeed = std::min(_currentSpeed + _acceleration * deltaTime, wanted);
    float step = _currentSpeed * deltaTime;
    // Braking would approach the end ever more slowly; the last millimetre is taken at once.
    const bool arriving = step >= toGo - 1e-3f;
    if (arriving) step = toGo;

    const Vector3 before = _position;
    const std::vector<Vector3>& corners = _path.corners();
    // One step can pass several corners: with 0.5 to move and a corner 0.2 away, the agent lands
    // on it and spends 0.3 towards the next. In the else branch length is above step and so above
    // zero, which keeps the division defined.
    while (step > 0 && _corner < corners.size()) {
        const Vector3 toCorner = corners[_corner] - _position;
        const float length = toCorner.magnitude();
        if (length <= step) {
            _position = corners[_corner];
            step -= length;
            ++_corner;
        } else {
            _position = _position + toCorner * (step / length);
            step = 0;
        }
    }
    _velocity = (_position - before) / deltaTime;
    if (arriving) Arrive();
}

// _hasDestination stays set; _arrived is what keeps Update from planning to the same place again
// on a new mesh.
void NavMeshAgent::Arrive() {
    _hasPath = false;
    _arrived = true;
    _velocity = Vector3::zero;
    _currentSpeed = 0;
}

void NavMeshAgent::WriteTransform(float deltaTime) {
    if (!_placed) return;
    Transform* t = transform();
    if (_updatePosition) t->SetPosition(_position);
    // Height is dropped so that the agent stays upright on slopes. A heading near zero has no
    // direction to look in, so the rotation is left as it is.
    const Vector3 heading(_velocity.x, 0, _velocity.z);
    if (_updateRotation && heading.sqrMagnitude() > 1e-8f)
        t->SetRotation(Quaternion::RotateTowards(t->rotation(), Quaternion::LookRotation(heading),
                                                 _angularSpeed * deltaTime));
}

} // namespace Engine
