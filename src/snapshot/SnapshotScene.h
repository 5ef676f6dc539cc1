#pragma once

#include "engine/math/Vector3.h"

#include <cstdint>
#include <vector>

namespace Engine {
class BoxCollider;
class Canvas;
class Collider;
class Component;
class GameObject;
class PhysicsWorld;
class Transform;
} // namespace Engine

namespace Game {
class TankUnit;

// What a picture shows, gathered from the active objects of the current world in hierarchy order (so the
// same scene gives the same lists). The lists are kept between snapshots and only refilled.
//
// Shots and capture points are found without knowing their types: a component whose declared type, or a
// base of it, has the script name "BulletBase" (or "CapturePoint"), or an object tagged "Projectile" (or
// "CapturePoint").
struct SnapshotScene {
    struct Vehicle {
        const TankUnit* unit;
        Engine::Vector3 position, hullForward, turretForward;
        std::int32_t side;
        bool destroyed;
    };
    struct Zone {
        Engine::Vector3 position;
        float radius;
    };

    std::vector<Vehicle> vehicles;
    std::vector<Engine::Vector3> shots;
    std::vector<Zone> capturePoints;
    // Static solid box colliders: the buildings and walls.
    std::vector<const Engine::BoxCollider*> buildings;
    // Colliders that move with a rigid body (vehicles, crates): boxes in the screen view.
    std::vector<const Engine::Collider*> moving;
    // Root screen-space canvases by sorting order.
    std::vector<const Engine::Canvas*> canvases;
    // World triangles of every static solid collider (terrain, meshes, boxes), three indices each.
    std::vector<Engine::Vector3> staticVertices;
    std::vector<int> staticIndices;
    double time = 0;

    // Refills the lists from the current world; nothing when no world is current.
    void Gather();
    // Empties the lists, keeping their capacity.
    void Clear();

private:
    void Visit(const Engine::GameObject& object);
    std::vector<Engine::GameObject*> _roots;
};

} // namespace Game
