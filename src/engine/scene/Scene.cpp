/*
 * Keeps the ordered list of a scene's root objects and tears it down on request. RequireOpen is
 * the gate to pass before a root is added: AddRoot checks neither flag itself. SceneManager holds
 * no state and forwards to the current World.
 */
#include "engine/scene/Scene.h"

#include "engine/core/Ref.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace Engine {

Scene::Scene(std::string name) : _name(std::move(name)) {}

Scene::~Scene() {
    Close();
}

void Scene::GetRootGameObjects(std::vector<GameObject*>& out) const {
    out.insert(out.end(), _roots.begin(), _roots.end());
}

void Scene::Clear() {
    if (_clearing) return; // a hook cleared it again: the outer pass finishes the job
    _clearing = true;
    // A copy, because each teardown takes its root out of _roots while the loop runs.
    std::vector<Ref<GameObject>> snapshot(_roots.rbegin(), _roots.rend());
    for (const Ref<GameObject>& root : snapshot)
        Object::DestroyImmediate(root.get());
    _clearing = false;
}

void Scene::Close() {
    // Set before Clear, so new roots stay refused after _clearing drops again. If a hook calls
    // this during a Clear, the outer pass does the destroying.
    _closed = true;
    Clear();
}

void Scene::RequireOpen(const char* what) const {
    if (_closed) throw std::logic_error(std::string(what) + ": scene '" + _name + "' is closed");
    if (_clearing) throw std::logic_error(std::string(what) + ": scene '" + _name + "' is being cleared");
}

void Scene::AddRoot(GameObject* object, int index) {
    if (index < 0 || index > rootCount())
        _roots.push_back(object);
    else
        _roots.insert(_roots.begin() + index, object);
}

void Scene::RemoveRoot(GameObject* object) {
    // From the back: Clear destroys the last root first, so a teardown removes each in constant time.
    auto it = std::find(_roots.rbegin(), _roots.rend(), object);
    // base() points one element further on: for the last of 3 roots it.base() is end(), so
    // stepping first gives index 2.
    if (it != _roots.rend()) _roots.erase(std::next(it).base());
}

int Scene::IndexOfRoot(const GameObject* object) const {
    auto it = std::find(_roots.begin(), _roots.end(), object);
    return it == _roots.end() ? -1 : static_cast<int>(it - _roots.begin());
}

Scene& SceneManager::GetActiveScene() {
    return World::Require("SceneManager").activeScene();
}
Scene& SceneManager::persistentScene() {
    return World::Require("SceneManager").persistentScene();
}
Scene& SceneManager::NewActiveScene(std::string name) {
    return World::Require("SceneManager").NewActiveScene(std::move(name));
}

} // namespace Engine
