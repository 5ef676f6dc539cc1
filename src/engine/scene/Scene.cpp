#include "engine/scene/Scene.h"

#include "engine/loop/Player.h"
#include "engine/scene/GameObject.h"

#include <algorithm>
#include <stdexcept>

namespace Engine {

Scene::Scene(std::string name) : _name(std::move(name)) {}

Scene::~Scene() {
    Clear();
}

void Scene::GetRootGameObjects(std::vector<GameObject*>& out) const {
    out.insert(out.end(), _roots.begin(), _roots.end());
}

void Scene::Clear() {
    while (!_roots.empty())
        Object::DestroyImmediate(_roots.back());
}

void Scene::AddRoot(GameObject* object, int index) {
    if (index < 0 || index > rootCount())
        _roots.push_back(object);
    else
        _roots.insert(_roots.begin() + index, object);
}

void Scene::RemoveRoot(GameObject* object) {
    std::erase(_roots, object);
}

int Scene::IndexOfRoot(const GameObject* object) const {
    auto it = std::find(_roots.begin(), _roots.end(), object);
    return it == _roots.end() ? -1 : static_cast<int>(it - _roots.begin());
}

namespace {
Player& Current() {
    Player* player = Player::Current();
    if (!player) throw std::logic_error("SceneManager: no running player");
    return *player;
}
} // namespace

Scene& SceneManager::GetActiveScene() {
    return Current().activeScene();
}
Scene& SceneManager::persistentScene() {
    return Current().persistentScene();
}
Scene& SceneManager::NewActiveScene(std::string name) {
    return Current().NewActiveScene(std::move(name));
}

} // namespace Engine
