#pragma once

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/scene/Component.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/HookCall.h"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Engine {

class GameObject;
class Scene;
class Transform;
struct Vector3;
struct Quaternion;

// Whether a component's declared type is `want` or derives from it: 1 yes, 0 no, -1 the declarations cannot
// tell (a type on the way was declared without its base, or not at all).
inline int DeclaredIsA(const Reflect::TypeInfo& have, const Reflect::TypeInfo& want) {
    const Reflect::TypeInfo& root = Reflect::TypeOf<Object>();
    for (const Reflect::TypeInfo* t = &have; t; t = t->base) {
        if (t == &want) return 1;
        if (t == &root) return 0;
    }
    return -1;
}

// The component as a T, or null: read off the type declarations, so a lookup costs a walk up a short
// chain of pointers. Only types the declarations cannot place (and interfaces) fall back to dynamic_cast.
template <class T> T* ComponentAs(Component* c) {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_base_of_v<Component, U>) {
        const Reflect::TypeInfo& want = Reflect::TypeOf<U>();
        const int known =
            want.declared ? DeclaredIsA(c->type().info(), want) : (&c->type().info() == &want ? 1 : -1);
        if (known >= 0) return known ? static_cast<T*>(c) : nullptr;
    }
    return dynamic_cast<T*>(c);
}

// The component lookups by a declared type rather than a template argument (the script forms); an error
// for a type that is not a component type.
namespace ComponentLookup {
Component* First(const GameObject& go, const Reflect::TypeInfo* type);
std::vector<Component*> All(const GameObject& go, const Reflect::TypeInfo* type);
Component* InChildren(const GameObject& go, const Reflect::TypeInfo* type, bool includeInactive);
std::vector<Component*> AllInChildren(const GameObject& go, const Reflect::TypeInfo* type,
                                      bool includeInactive);
Component* InParent(const GameObject& go, const Reflect::TypeInfo* type, bool includeInactive);
std::vector<Component*> AllInParent(const GameObject& go, const Reflect::TypeInfo* type,
                                    bool includeInactive);
} // namespace ComponentLookup

// A named node of a scene: a transform, components, a tag, a layer and an active flag.
// Made with Create (owned by its scene or its parent), released with Destroy; freed only by the world.
//
// Teardown (Destroy at the end of the frame, DestroyImmediate at once): the object leaves its parent or
// scene first, keeping its world pose, and it and its subtree become Destroying (inactive, no new
// children, components or activation); then every enabled component gets OnDisable, then every awoken one
// OnDestroy; then the subtree is freed in one place. A descendant that a hook moves out of the dying
// subtree during the OnDisable pass (SetParent elsewhere, or to the root) is spared and comes back to
// life; moving anything under a dying object is refused with an error.
class GameObject final : public Object {
public:
    static constexpr int LAYER_COUNT = 32;

    // A new object at the root of the active scene.
    static GameObject* Create(std::string name = "New Game Object");
    static GameObject* Create(std::string name, Scene& scene);
    // The same with a rectangle transform: an interface element.
    static GameObject* CreateUI(std::string name = "New Game Object");
    static GameObject* CreateUI(std::string name, Scene& scene);

    Transform* transform() const { return _transform; }
    // Null while the object is being destroyed.
    Scene* scene() const { return _scene; }

    const std::string& tag() const { return _tag; }
    void SetTag(std::string tag) { _tag = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return _tag == tag; }

    int layer() const { return _layer; }
    // Marks scenery that never moves (light-mapping and batching read it).
    bool isStatic() const { return _static; }
    void SetStatic(bool value) { _static = value; }
    // Throws std::out_of_range unless 0 <= layer < 32.
    void SetLayer(int layer);

    bool activeSelf() const { return _activeSelf; }
    // Active itself and all its ancestors, in a scene and not being destroyed.
    bool activeInHierarchy() const;
    void SetActive(bool value);

    // The new component, or null when one of its own hooks (Awake, OnEnable) destroyed it. Throws
    // std::logic_error while the object is being destroyed. An object has one transform: adding a
    // RectTransform swaps a plain one for a rectangle (keeping parent, children, sibling index and pose;
    // the old transform's handles go null); adding a transform it has already throws
    // std::invalid_argument.
    template <class T, class... Args> T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        RequireAlive("AddComponent");
        if constexpr (std::is_base_of_v<Transform, T>) {
            static_assert(sizeof...(Args) == 0, "a transform is added without arguments");
            return static_cast<T*>(AddTransform(ComponentTypeOf<T>()));
        } else {
            return static_cast<T*>(Attach(new T(std::forward<Args>(args)...), ComponentTypeOf<T>()));
        }
    }
    // By type description (script and content loaders); throws when the type has no constructor.
    Component* AddComponent(const ComponentType& type);

    // Lookups go by the components' declared types (ComponentAs), not by dynamic_cast.
    template <class T> T* GetComponent() const {
        for (Component* c : _components)
            if (T* t = ComponentAs<T>(c)) return t;
        return nullptr;
    }
    template <class T> void GetComponents(std::vector<T*>& out) const {
        for (Component* c : _components)
            if (T* t = ComponentAs<T>(c)) out.push_back(t);
    }
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent(bool includeInactive = false) const;
    template <class T> void GetComponentsInChildren(bool includeInactive, std::vector<T*>& out) const;
    template <class T> void GetComponentsInParent(bool includeInactive, std::vector<T*>& out) const;

    const std::vector<Component*>& components() const { return _components; }

    // First active object with this name. "a/b/c" finds an active "a" at any depth and walks down its
    // children; a leading "/" makes "a" a root.
    static GameObject* Find(std::string_view name);
    static GameObject* FindWithTag(std::string_view tag);
    static void FindGameObjectsWithTag(std::string_view tag, std::vector<GameObject*>& out);

    // Deep copy of an object with its components and children, at the root of the active scene or
    // under `parent`: each component is made anew and given the original's authored properties through
    // the reflection, then its CopyUnauthored. Null when a hook of the copy destroyed it while it woke.
    // Throws std::invalid_argument when a component cannot be copied (nothing is left behind) and, in
    // debug builds, std::logic_error when a copy still holds a handle into the original.
    static GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);
    static GameObject* Instantiate(const GameObject& original, const Vector3& position,
                                   const Quaternion& rotation, Transform* parent = nullptr);
    // Copies the component's object and returns the matching component of the copy.
    template <class T> static T* Instantiate(const T& component, Transform* parent = nullptr) {
        return static_cast<T*>(InstantiateComponent(component, parent));
    }

    // Moves a root object (or the root of a component's object) to the scene that survives scene changes.
    static void DontDestroyOnLoad(Object* target);

    std::string ToString() const override;

protected:
    void DestroyNow() override;

private:
    friend class Transform;
    friend class Scene;
    friend class Component;
    friend class World;
    GameObject(std::string name, Scene* scene, bool rect);
    ~GameObject() override;

    void RequireAlive(const char* what) const;
    static GameObject* Create(std::string name, Scene& scene, bool rect);
    Component* AddTransform(const ComponentType& type);
    // Replaces the plain transform by a rectangle transform in the same place of the hierarchy.
    void SwapToRectTransform();
    Component* Attach(Component* component, const ComponentType& type);
    // Runs OnDisable and OnDestroy as due, then frees the component.
    void RemoveComponent(Component* component);
    static Component* InstantiateComponent(const Component& component, Transform* parent);
    // `want`, a component of `original`: its copy is stored in `wantCopy`.
    static GameObject* InstantiateAt(const GameObject& original, Transform* parent, const Vector3* position,
                                     const Quaternion* rotation, const Component* want = nullptr,
                                     Ref<Component>* wantCopy = nullptr);
    // Brings the components of this subtree in step after its active-in-hierarchy state may have changed.
    void RefreshActive();
    // A dying object moved out of its dying subtree: it and its subtree live again.
    void Spare();
    static void SetSceneRecursive(GameObject* go, Scene* scene);

    Transform* _transform = nullptr;
    Scene* _scene = nullptr;
    std::vector<Component*> _components; // owned; _components[0] is the transform
    std::string _tag = "Untagged";
    int _layer = 0;
    bool _static = false;
    bool _activeSelf = true;
    bool _finalTeardown = false; // OnDestroy pass reached: no longer spared by a move
};

template <class T> T* Component::GetComponent() const {
    return _gameObject->GetComponent<T>();
}
template <class T> void Component::GetComponents(std::vector<T*>& out) const {
    _gameObject->GetComponents<T>(out);
}
template <class T> T* Component::GetComponentInChildren(bool includeInactive) const {
    return _gameObject->GetComponentInChildren<T>(includeInactive);
}
template <class T> T* Component::GetComponentInParent(bool includeInactive) const {
    return _gameObject->GetComponentInParent<T>(includeInactive);
}
template <class T> void Component::GetComponentsInChildren(bool includeInactive, std::vector<T*>& out) const {
    _gameObject->GetComponentsInChildren<T>(includeInactive, out);
}

namespace detail {
template <class T> Component* CreateComponent() {
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
        return new T();
    else
        return nullptr;
}

// Calls T's own phase hook directly: the entry's type is the component's dynamic type, so this is the
// call the virtual one would make, and the compiler can inline it.
template <class T, int Phase> void CallPhase(T* c) {
    if constexpr (Phase == 0)
        c->T::FixedUpdate();
    else if constexpr (Phase == 1)
        c->T::Update();
    else
        c->T::LateUpdate();
}

constexpr const char* PHASE_HOOK_NAMES[3] = {"FixedUpdate", "Update", "LateUpdate"};

template <class T, int Phase>
std::size_t RunHooks(std::vector<HookEntry>& list, std::size_t i, std::size_t end) {
    const ComponentType* mine = list[i].type;
    for (; i < end; ++i) {
        const HookEntry e = list[i]; // afresh: a call may null entries or move the storage
        if (!e.component) continue;
        if (e.type != mine) break;
        T* c = static_cast<T*>(e.component);
        CallHook(*c, *mine, PHASE_HOOK_NAMES[Phase], [c] { CallPhase<T, Phase>(c); });
    }
    return i;
}
} // namespace detail

#define ENGINE_HOOK_OVERRIDDEN(T, name) (!std::is_same_v<decltype(&T::name), decltype(&Component::name)>)

template <class T> const ComponentType& ComponentTypeOf() {
    constexpr auto hooks = [] {
        std::uint32_t h = 0;
        if (ENGINE_HOOK_OVERRIDDEN(T, Awake)) h |= HookAwake;
        if (ENGINE_HOOK_OVERRIDDEN(T, OnEnable)) h |= HookOnEnable;
        if (ENGINE_HOOK_OVERRIDDEN(T, Start)) h |= HookStart;
        if (ENGINE_HOOK_OVERRIDDEN(T, FixedUpdate)) h |= HookFixedUpdate;
        if (ENGINE_HOOK_OVERRIDDEN(T, Update)) h |= HookUpdate;
        if (ENGINE_HOOK_OVERRIDDEN(T, LateUpdate)) h |= HookLateUpdate;
        if (ENGINE_HOOK_OVERRIDDEN(T, OnDisable)) h |= HookOnDisable;
        if (ENGINE_HOOK_OVERRIDDEN(T, OnDestroy)) h |= HookOnDestroy;
        if (ENGINE_HOOK_OVERRIDDEN(T, OnCollisionEnter) || ENGINE_HOOK_OVERRIDDEN(T, OnCollisionStay) ||
            ENGINE_HOOK_OVERRIDDEN(T, OnCollisionExit) || ENGINE_HOOK_OVERRIDDEN(T, OnTriggerEnter) ||
            ENGINE_HOOK_OVERRIDDEN(T, OnTriggerStay) || ENGINE_HOOK_OVERRIDDEN(T, OnTriggerExit))
            h |= HookContacts;
        if (ENGINE_HOOK_OVERRIDDEN(T, OnApplicationPause)) h |= HookApplicationPause;
        if (ENGINE_HOOK_OVERRIDDEN(T, OnApplicationFocus)) h |= HookApplicationFocus;
        if (ENGINE_HOOK_OVERRIDDEN(T, OnApplicationQuit)) h |= HookApplicationQuit;
        return h;
    };
    static constexpr HookRun runs[3] = {&detail::RunHooks<T, 0>, &detail::RunHooks<T, 1>,
                                        &detail::RunHooks<T, 2>};
    static const ComponentType type(Reflect::TypeOf<T>(), ComponentTypeName(typeid(T)), hooks(),
                                    &detail::CreateComponent<T>, runs);
    return type;
}

#undef ENGINE_HOOK_OVERRIDDEN

} // namespace Engine

#include "engine/scene/Transform.h"

namespace Engine {

template <class T> T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (int i = 0; i < _transform->childCount(); ++i)
        if (T* t = _transform->GetChild(i)->gameObject()->GetComponentInChildren<T>(includeInactive))
            return t;
    return nullptr;
}

template <class T> T* GameObject::GetComponentInParent(bool includeInactive) const {
    for (Transform* t = _transform; t; t = t->parent()) {
        GameObject* go = t->gameObject();
        if (!includeInactive && !go->activeInHierarchy()) continue;
        if (T* c = go->GetComponent<T>()) return c;
    }
    return nullptr;
}

template <class T>
void GameObject::GetComponentsInChildren(bool includeInactive, std::vector<T*>& out) const {
    if (!includeInactive && !activeInHierarchy()) return;
    GetComponents<T>(out);
    for (int i = 0; i < _transform->childCount(); ++i)
        _transform->GetChild(i)->gameObject()->GetComponentsInChildren<T>(includeInactive, out);
}

template <class T> void GameObject::GetComponentsInParent(bool includeInactive, std::vector<T*>& out) const {
    for (Transform* t = _transform; t; t = t->parent()) {
        GameObject* go = t->gameObject();
        if (!includeInactive && !go->activeInHierarchy()) continue;
        go->GetComponents<T>(out);
    }
}

} // namespace Engine
