/*
 * Walks the active objects of the current world and sorts what it finds into the lists that the
 * pictures draw from. Gather clears the old lists, visits the roots of the active scene and then
 * the persistent one, orders the canvases and finally asks the physics world for static triangles.
 * Visit handles one object and recurses into its children. Units, colliders and canvases are kept
 * as plain pointers into the world, so the lists must not be used once those objects are gone.
 */
#include "snapshot/SnapshotScene.h"

#include "battle/vehicle/TankUnit.h"
#include "battle/vehicle/TurretBase.h"
#include "engine/loop/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/ShapeColliders.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "engine/ui/Canvas.h"
#include "shell/TankStateType.h"

#include <algorithm>
#include <string_view>

namespace Game {

namespace {

// Whether the component's declared type or one of its bases has the script name.
bool IsKind(const Engine::Component& component, std::string_view name) {
    for (const Engine::Reflect::TypeInfo* info = &component.type().info(); info; info = info->base)
        if (info->name == name) return true;
    return false;
}

// Takes the largest x or z extent among the colliders found, with height left out: extents (4, 9,
// 6) give 6. Without a collider of positive extent it falls back to 5.
float ZoneRadius(const Engine::GameObject& object) {
    float radius = 0;
    std::vector<Engine::Collider*> colliders;
    object.GetComponentsInChildren<Engine::Collider>(false, colliders);
    for (const Engine::Collider* c : colliders) {
        const Engine::Vector3 e = c->bounds().extents;
        radius = std::max(radius, std::max(e.x, e.z));
    }
    return radius > 0 ? radius : 5.0f;
}

} // namespace

void SnapshotScene::Clear() {
    vehicles.clear();
    shots.clear();
    capturePoints.clear();
    buildings.clear();
    moving.clear();
    canvases.clear();
    staticVertices.clear();
    staticIndices.clear();
}

void SnapshotScene::Gather() {
    Clear();
    time = Engine::Time::timeAsDouble();
    Engine::World* world = Engine::World::Current();
    if (!world) return;
    for (Engine::Scene* scene : {&world->activeScene(), &world->persistentScene()}) {
        _roots.clear();
        scene->GetRootGameObjects(_roots);
        for (const Engine::GameObject* root : _roots)
            if (root->activeInHierarchy()) Visit(*root);
    }
    // The sort is stable, so canvases with equal sortingOrder stay in the order Visit found them.
    std::stable_sort(canvases.begin(), canvases.end(), [](const Engine::Canvas* a, const Engine::Canvas* b) {
        return a->sortingOrder < b->sortingOrder;
    });
    if (Engine::PhysicsWorld* physics = Engine::PhysicsWorld::Find(*world)) {
        physics->SyncTransforms();
        physics->AppendStaticTriangles(-1, staticVertices, staticIndices);
    }
}

void SnapshotScene::Visit(const Engine::GameObject& object) {
    // The tag alone is enough to mark a shot or zone. The loop can only add to these flags, and an
    // object with both tag and component is still listed once.
    bool shot = object.CompareTag("Projectile"), zone = object.CompareTag("CapturePoint");
    for (const Engine::Component* component : object.components()) {
        if (const auto* unit = dynamic_cast<const TankUnit*>(component)) {
            const Engine::Transform* hull = unit->transform();
            // The hull's direction stands in for the turret's when the unit has no turret base or
            // the base has no turret.
            Engine::Vector3 turret = hull->forward();
            if (const TurretBase* base = unit->Turret.get(); base && base->Turret.get())
                turret = base->Turret->forward();
            vehicles.push_back({unit, hull->position(), hull->forward(), turret, unit->Group,
                                unit->State == TankStateType::DESTROY});
        } else if (const auto* collider = dynamic_cast<const Engine::Collider*>(component)) {
            // Disabled colliders and triggers enter neither list; a solid one without a rigid body
            // is listed only if it is a box.
            if (!collider->enabled() || collider->isTrigger()) continue;
            if (collider->attachedRigidbody())
                moving.push_back(collider);
            else if (const auto* box = dynamic_cast<const Engine::BoxCollider*>(collider))
                buildings.push_back(box);
        } else if (const auto* canvas = dynamic_cast<const Engine::Canvas*>(component)) {
            if (canvas->isActiveAndEnabled() && canvas->isRootCanvas() &&
                canvas->renderMode != Engine::RenderMode::WorldSpace)
                canvases.push_back(canvas);
        } else if (dynamic_cast<const Engine::Behaviour*>(component) && !component->isActiveAndEnabled()) {
            // A disabled script does not mark the object, though its tag still does.
            continue;
        } else {
            shot = shot || IsKind(*component, "BulletBase");
            zone = zone || IsKind(*component, "CapturePoint");
        }
    }
    if (shot) shots.push_back(object.transform()->position());
    if (zone) capturePoints.push_back({object.transform()->position(), ZoneRadius(object)});
    const Engine::Transform* t = object.transform();
    for (int i = 0; i < t->childCount(); ++i) {
        const Engine::GameObject* child = t->GetChild(i)->gameObject();
        // Checking activeSelf is enough here, since Visit is reached only through active parents.
        if (child->activeSelf()) Visit(*child);
    }
}

} // namespace Game
