// The scene-object helpers of GameUtil.
#include "util/GameUtil.h"

#include "engine/core/Ref.h"
#include "engine/scene/LayerMask.h"
#include "engine/scene/Transform.h"

#include <algorithm>
#include <fmt/format.h>

namespace Game {

namespace {

// Passes null through, so the GameObject overloads can forward it and leave its meaning to the
// Transform overload: SetPosition ignores it, GetPosition throws.
Engine::Transform* TransformOf(Engine::GameObject* go) {
    return go ? go->transform() : nullptr;
}
Engine::GameObject* ObjectOf(Engine::Transform* t) {
    return t ? t->gameObject() : nullptr;
}

// Handles to the direct children, so destroying some of them cannot disturb the walk.
std::vector<Engine::Ref<Engine::GameObject>> Children(const Engine::Transform& parent) {
    std::vector<Engine::Ref<Engine::GameObject>> children;
    children.reserve(parent.children().size());
    for (Engine::Transform* child : parent.children())
        children.emplace_back(child->gameObject());
    return children;
}

// Sets the parent before its children and recurses as deep as the hierarchy goes.
void SetLayerRecursive(Engine::Transform& t, int layer) {
    t.gameObject()->SetLayer(layer);
    for (Engine::Transform* child : t.children())
        SetLayerRecursive(*child, layer);
}

} // namespace

// A null go and a path that Find cannot resolve both give nullptr.
Engine::GameObject* GameUtil::Child(Engine::Transform* go, std::string_view subnode) {
    if (!go) return nullptr;
    return ObjectOf(go->Find(subnode));
}

Engine::GameObject* GameUtil::Child(Engine::GameObject* go, std::string_view subnode) {
    // TransformOf yields a Transform*, which selects the other overload; passing go itself would
    // recurse without end.
    return Child(TransformOf(go), subnode);
}

// The path starts at go's parent, so it can lead back to go itself. An object without a parent
// ends in Child's null check and gives nullptr.
Engine::GameObject* GameUtil::Peer(Engine::Transform* go, std::string_view subnode) {
    if (!go) return nullptr;
    return Child(go->parent(), subnode);
}

Engine::GameObject* GameUtil::Peer(Engine::GameObject* go, std::string_view subnode) {
    return Peer(TransformOf(go), subnode);
}

// Never returns normally. A null go appears as an empty name; path 'Gun' below 'Tank' reads "no
// object at path 'Gun' below 'Tank'".
void GameUtil::ThrowMissingPath(const Engine::GameObject* go, std::string_view subnode) {
    throw std::invalid_argument(
        fmt::format("GameUtil.Get: no object at path '{}' below '{}'", subnode, go ? go->name() : ""));
}

// Only direct children are compared, by exact name, and a kept child keeps its whole subtree. With
// excepts {"A"} and children A, B, A, both A's stay and B is destroyed. An empty list removes them
// all, while a null list throws even if transform is null.
void GameUtil::DeleteAllChildren(Engine::Transform* transform, const std::vector<std::string>* excepts) {
    if (!excepts) throw std::invalid_argument("GameUtil.DeleteAllChildren: excepts must not be null");
    if (!transform) return;
    for (const Engine::Ref<Engine::GameObject>& child : Children(*transform)) {
        // The handle may be empty by now, for instance if destroying an earlier child took this
        // one along, so it is tested before name() is read.
        if (!child) continue;
        if (std::find(excepts->begin(), excepts->end(), child->name()) != excepts->end()) continue;
        Engine::Object::Destroy(child.get());
    }
}

void GameUtil::DeleteAllChildren(Engine::GameObject* go, const std::vector<std::string>* excepts) {
    DeleteAllChildren(TransformOf(go), excepts);
}

// Works through the children from last to first and spares none of them.
void GameUtil::ClearChild(Engine::Transform* go) {
    if (!go) return;
    const auto children = Children(*go);
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (*it) Engine::Object::Destroy(it->get());
}

void GameUtil::ClearChild(Engine::GameObject* go) {
    ClearChild(TransformOf(go));
}

// The name is resolved before obj is looked at, so an undefined layer throws even for a null obj.
void GameUtil::SetLayerOnAll(Engine::GameObject* obj, std::string_view layerName) {
    const int layer = Engine::LayerMask::NameToLayer(layerName);
    if (layer < 0)
        throw std::invalid_argument(
            fmt::format("GameUtil.SetLayerOnAll: layer '{}' is not defined", layerName));
    SetLayerIntOnAll(obj, layer);
}

void GameUtil::SetLayerOnAll(Engine::Transform* obj, std::string_view layerName) {
    SetLayerOnAll(ObjectOf(obj), layerName);
}

// Changes obj itself as well as everything below it. A null obj is ignored, but only after the
// range check, so layer -1 throws either way.
void GameUtil::SetLayerIntOnAll(Engine::GameObject* obj, std::int32_t layer) {
    // Checked up front so a bad layer leaves the whole subtree unchanged.
    if (layer < 0 || layer >= Engine::GameObject::LAYER_COUNT)
        throw std::out_of_range(fmt::format("GameUtil.SetLayerIntOnAll: layer {} is outside 0..31", layer));
    if (!obj) return;
    SetLayerRecursive(*obj->transform(), layer);
}

void GameUtil::SetLayerIntOnAll(Engine::Transform* obj, std::int32_t layer) {
    SetLayerIntOnAll(ObjectOf(obj), layer);
}

void GameUtil::SetPosition(Engine::Transform* go, float x, float y, float z) {
    if (go) go->SetPosition(Engine::Vector3(x, y, z));
}

void GameUtil::SetPosition(Engine::GameObject* go, float x, float y, float z) {
    SetPosition(TransformOf(go), x, y, z);
}

// A null go throws because the three outputs could not report a missing object; x, y and z are
// then left as they were.
void GameUtil::GetPosition(Engine::Transform* go, float& x, float& y, float& z) {
    if (!go) throw std::invalid_argument("GameUtil.GetPosition: go is absent");
    const Engine::Vector3 p = go->position();
    x = p.x;
    y = p.y;
    z = p.z;
}

void GameUtil::GetPosition(Engine::GameObject* go, float& x, float& y, float& z) {
    GetPosition(TransformOf(go), x, y, z);
}

} // namespace Game
