#include "engine/scene/GameObject.h"

#include "engine/core/MainThread.h"
#include "engine/loop/Player.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/HookCall.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"

#include <fmt/format.h>

#include <stdexcept>
#include <unordered_map>

namespace Engine {

namespace {

Player& RequirePlayer(const char* what) {
    Player* player = Player::Current();
    if (!player) throw std::logic_error(std::string(what) + ": no running player");
    return *player;
}

} // namespace

GameObject::GameObject(std::string name, Scene* scene, bool rect) : Object(std::move(name)), _scene(scene) {
    Transform* t = rect ? new RectTransform() : new Transform();
    _transform = t;
    if (rect)
        Attach(t, ComponentTypeOf<RectTransform>());
    else
        Attach(t, ComponentTypeOf<Transform>());
}

GameObject* GameObject::Create(std::string name) {
    return Create(std::move(name), RequirePlayer("GameObject::Create").activeScene());
}

GameObject* GameObject::Create(std::string name, Scene& scene) {
    ENGINE_ASSERT_MAIN_THREAD();
    auto* go = new GameObject(std::move(name), &scene, false);
    scene.AddRoot(go);
    return go;
}

GameObject::~GameObject() {
    MarkDestroyed();
    // Children first; their game objects are owned by this one.
    std::vector<Transform*> children;
    children.swap(_transform->_children);
    for (Transform* child : children) {
        child->_parent = nullptr;
        delete child->gameObject();
    }
    for (auto it = _components.rbegin(); it != _components.rend(); ++it)
        delete *it;
}

void GameObject::SetLayer(int layer) {
    if (layer < 0 || layer >= LAYER_COUNT)
        throw std::out_of_range(fmt::format("layer {} of '{}' is outside 0..31", layer, name()));
    _layer = layer;
}

bool GameObject::activeInHierarchy() const {
    for (const GameObject* go = this; go;) {
        if (!go->_activeSelf) return false;
        Transform* parent = go->_transform->_parent;
        go = parent ? parent->gameObject() : nullptr;
    }
    return true;
}

void GameObject::SetActive(bool value) {
    if (_activeSelf == value) return;
    bool was = activeInHierarchy();
    _activeSelf = value;
    if (was != activeInHierarchy()) PropagateActive(was);
}

void GameObject::PropagateActive(bool wasActive) {
    bool now = !wasActive;
    // Hooks may change the component list; walk a snapshot and skip what died meanwhile.
    std::vector<Ref<Component>> snapshot(_components.begin(), _components.end());
    for (const Ref<Component>& ref : snapshot) {
        Component* c = ref.get();
        if (!c) continue;
        if (now && !c->_awoken && activeInHierarchy()) {
            c->_awoken = true;
            if (c->_type->Has(HookAwake)) detail::CallHook(*c, "Awake", [c] { c->Awake(); });
        }
        if (!ref) continue;
        c->RefreshEnabledState();
        if (!now)
            if (auto* b = dynamic_cast<Behaviour*>(c)) b->StopAllCoroutines();
    }
    std::vector<Ref<GameObject>> kids;
    for (Transform* child : _transform->_children)
        kids.emplace_back(child->gameObject());
    for (const Ref<GameObject>& kid : kids)
        if (kid && kid->_activeSelf) kid->PropagateActive(wasActive);
}

Component* GameObject::Attach(Component* component, const ComponentType& type) {
    ENGINE_ASSERT_MAIN_THREAD();
    component->_gameObject = this;
    component->_type = &type;
    _components.push_back(component);
    if (_scene && activeInHierarchy()) {
        Ref<Component> ref(component);
        component->_awoken = true;
        if (type.Has(HookAwake)) detail::CallHook(*component, "Awake", [component] { component->Awake(); });
        if (ref) component->RefreshEnabledState();
    }
    return component;
}

Component* GameObject::AddComponent(const ComponentType& type) {
    if (!type.create) throw std::invalid_argument("AddComponent: type " + type.name + " cannot be created");
    Component* c = type.create();
    if (!c) throw std::invalid_argument("AddComponent: type " + type.name + " cannot be created");
    return Attach(c, type);
}

void GameObject::RemoveComponent(Component* c) {
    // A hook below may destroy the component again; only the first removal runs.
    if (c->_removing) return;
    c->_removing = true;
    if (c->_live) {
        c->_live = false;
        if (Player* player = Player::Current()) player->OnComponentDead(c);
        if (c->_type->Has(HookOnDisable)) detail::CallHook(*c, "OnDisable", [c] { c->OnDisable(); });
    }
    if (c->_awoken && c->_type->Has(HookOnDestroy))
        detail::CallHook(*c, "OnDestroy", [c] { c->OnDestroy(); });
    if (auto* b = dynamic_cast<Behaviour*>(c)) b->StopAllCoroutines();
    std::erase(_components, c);
    delete c;
}

namespace {

// Disables and tears down a subtree before it is freed: OnDisable everywhere, then OnDestroy.
void TearDown(GameObject* go, std::vector<Ref<Component>>& awoken) {
    for (Component* c : go->components())
        awoken.emplace_back(c);
    for (Transform* child : go->transform()->children())
        TearDown(child->gameObject(), awoken);
}

} // namespace

void GameObject::DestroyNow() {
    ENGINE_ASSERT_MAIN_THREAD();
    if (_destroying) return;
    Ref<GameObject> self(this);
    std::vector<Ref<Component>> all;
    TearDown(this, all);
    for (const Ref<Component>& ref : all)
        ref->gameObject()->_destroying = true;
    Player* player = Player::Current();
    for (const Ref<Component>& ref : all) {
        Component* c = ref.get();
        if (!c || !c->_live) continue;
        c->_live = false;
        if (player) player->OnComponentDead(c);
        if (c->_type->Has(HookOnDisable)) detail::CallHook(*c, "OnDisable", [c] { c->OnDisable(); });
    }
    for (const Ref<Component>& ref : all) {
        Component* c = ref.get();
        if (!c) continue;
        if (c->_awoken && c->_type->Has(HookOnDestroy))
            detail::CallHook(*c, "OnDestroy", [c] { c->OnDestroy(); });
        if (auto* b = dynamic_cast<Behaviour*>(c)) b->StopAllCoroutines();
    }
    if (!self) return; // a hook destroyed it already
    if (Transform* parent = _transform->_parent)
        parent->DetachChild(_transform);
    else if (_scene)
        _scene->RemoveRoot(this);
    delete this;
}

GameObject* GameObject::Find(std::string_view name) {
    Player& player = RequirePlayer("GameObject::Find");
    bool rooted = !name.empty() && name.front() == '/';
    if (rooted) name.remove_prefix(1);
    std::string_view head = name.substr(0, name.find('/'));
    std::string_view rest = head.size() < name.size() ? name.substr(head.size() + 1) : std::string_view();
    bool hasRest = head.size() < name.size();

    auto match = [&](GameObject* go) -> GameObject* {
        if (go->name() != head || !go->activeInHierarchy()) return nullptr;
        if (!hasRest) return go;
        Transform* t = go->transform()->Find(rest);
        return (t && t->gameObject()->activeInHierarchy()) ? t->gameObject() : nullptr;
    };
    std::vector<GameObject*> stack;
    for (Scene* scene : {&player.activeScene(), &player.persistentScene()}) {
        for (auto it = scene->roots().rbegin(); it != scene->roots().rend(); ++it)
            stack.push_back(*it);
        while (!stack.empty()) {
            GameObject* go = stack.back();
            stack.pop_back();
            if (!go->_activeSelf) continue;
            if (GameObject* found = match(go)) return found;
            if (rooted) continue;
            const auto& kids = go->transform()->children();
            for (auto it = kids.rbegin(); it != kids.rend(); ++it)
                stack.push_back((*it)->gameObject());
        }
    }
    return nullptr;
}

namespace {
template <class F> void VisitActive(F&& visit) {
    Player& player = RequirePlayer("GameObject lookup");
    std::vector<GameObject*> stack;
    for (Scene* scene : {&player.activeScene(), &player.persistentScene()}) {
        for (auto it = scene->roots().rbegin(); it != scene->roots().rend(); ++it)
            stack.push_back(*it);
        while (!stack.empty()) {
            GameObject* go = stack.back();
            stack.pop_back();
            if (!go->activeSelf()) continue;
            if (visit(go)) return;
            const auto& kids = go->transform()->children();
            for (auto it = kids.rbegin(); it != kids.rend(); ++it)
                stack.push_back((*it)->gameObject());
        }
    }
}
} // namespace

GameObject* GameObject::FindWithTag(std::string_view tag) {
    GameObject* found = nullptr;
    VisitActive([&](GameObject* go) {
        if (go->CompareTag(tag)) found = go;
        return found != nullptr;
    });
    return found;
}

void GameObject::FindGameObjectsWithTag(std::string_view tag, std::vector<GameObject*>& out) {
    VisitActive([&](GameObject* go) {
        if (go->CompareTag(tag)) out.push_back(go);
        return false;
    });
}

namespace {

class MapRemap final : public ObjectRemap {
public:
    std::unordered_map<Object*, Object*> map;
    Object* Map(Object* original) const override {
        auto it = map.find(original);
        return it == map.end() ? original : it->second;
    }
};

} // namespace

GameObject* GameObject::Instantiate(const GameObject& original, Transform* parent) {
    Player& player = RequirePlayer("Instantiate");
    MapRemap remap;
    std::vector<Component*> copies;

    // Depth-first copy: structure, then components, then references, then activation.
    struct Builder {
        MapRemap& remap;
        std::vector<Component*>& copies;
        GameObject* Copy(const GameObject& src) {
            auto* dst =
                new GameObject(src.name(), nullptr, dynamic_cast<const RectTransform*>(src._transform));
            remap.map[const_cast<GameObject*>(&src)] = dst;
            remap.map[src._transform] = dst->_transform;
            dst->_tag = src._tag;
            dst->_layer = src._layer;
            dst->_activeSelf = src._activeSelf;
            dst->_transform->_localPosition = src._transform->_localPosition;
            dst->_transform->_localRotation = src._transform->_localRotation;
            dst->_transform->_localScale = src._transform->_localScale;
            if (auto* r = dynamic_cast<const RectTransform*>(src._transform)) {
                auto* d = static_cast<RectTransform*>(dst->_transform);
                d->anchorMin = r->anchorMin;
                d->anchorMax = r->anchorMax;
                d->pivot = r->pivot;
                d->anchoredPosition = r->anchoredPosition;
                d->sizeDelta = r->sizeDelta;
            }
            for (std::size_t i = 1; i < src._components.size(); ++i) {
                const Component* c = src._components[i];
                Component* copy = c->_type->clone ? c->_type->clone(*c) : nullptr;
                if (!copy) {
                    delete dst;
                    throw std::invalid_argument("Instantiate: component " + c->_type->name + " on '" +
                                                src.name() + "' cannot be copied");
                }
                copy->_gameObject = dst;
                copy->_type = c->_type;
                dst->_components.push_back(copy);
                remap.map[const_cast<Component*>(c)] = copy;
                copies.push_back(copy);
            }
            for (Transform* child : src._transform->_children) {
                GameObject* kid;
                try {
                    kid = Copy(*child->gameObject());
                } catch (...) {
                    delete dst; // takes the children copied so far with it
                    throw;
                }
                kid->_transform->_parent = dst->_transform;
                dst->_transform->_children.push_back(kid->_transform);
            }
            return dst;
        }
    } builder{remap, copies};

    GameObject* copy = builder.Copy(original);
    copy->SetName(original.name() + "(Clone)");
    for (Component* c : copies)
        c->RemapReferences(remap);

    Scene* scene = parent ? parent->gameObject()->_scene : &player.activeScene();
    SetSceneRecursive(copy, scene);
    if (parent)
        parent->AttachChild(copy->_transform, parent->childCount());
    else
        scene->AddRoot(copy);
    if (copy->activeInHierarchy()) copy->PropagateActive(false);
    return copy;
}

GameObject* GameObject::Instantiate(const GameObject& original, const Vector3& position,
                                    const Quaternion& rotation, Transform* parent) {
    // Place before activation so Awake and OnEnable see the final pose.
    bool active = original._activeSelf;
    const_cast<GameObject&>(original)._activeSelf = false;
    GameObject* copy = nullptr;
    try {
        copy = Instantiate(original, parent);
    } catch (...) {
        const_cast<GameObject&>(original)._activeSelf = active;
        throw;
    }
    const_cast<GameObject&>(original)._activeSelf = active;
    copy->_transform->SetPositionAndRotation(position, rotation);
    copy->SetActive(active);
    return copy;
}

Component* GameObject::InstantiateComponent(const Component& component, Transform* parent) {
    const GameObject& original = *component.gameObject();
    auto it = std::find(original._components.begin(), original._components.end(), &component);
    std::size_t index = static_cast<std::size_t>(it - original._components.begin());
    GameObject* copy = Instantiate(original, parent);
    return index < copy->_components.size() ? copy->_components[index] : nullptr;
}

void GameObject::DontDestroyOnLoad(Object* target) {
    GameObject* go = dynamic_cast<GameObject*>(target);
    if (!go)
        if (auto* c = dynamic_cast<Component*>(target)) go = c->gameObject();
    if (!go) return;
    Player& player = RequirePlayer("DontDestroyOnLoad");
    // Only whole hierarchies move between scenes.
    go = go->_transform->root()->gameObject();
    Scene& persistent = player.persistentScene();
    if (go->_scene == &persistent) return;
    if (go->_scene) go->_scene->RemoveRoot(go);
    SetSceneRecursive(go, &persistent);
    persistent.AddRoot(go);
}

std::string GameObject::ToString() const {
    return name() + " (GameObject)";
}

void GameObject::SetSceneRecursive(GameObject* go, Scene* scene) {
    go->_scene = scene;
    for (Transform* child : go->_transform->_children)
        SetSceneRecursive(child->gameObject(), scene);
}

} // namespace Engine

#include "engine/reflect/Declare.h"

namespace Engine {
namespace R = Reflect;

namespace {
Component* FindComponent(const GameObject& go, const R::TypeInfo* type) {
    if (!type || !type->isInstance) throw std::invalid_argument("GetComponent: type is not a component type");
    for (Component* c : go.components())
        if (type->isInstance(c)) return c;
    return nullptr;
}
} // namespace

ENGINE_DECLARE(GameObject) {
    using G = GameObject;
    R::Class<G>("Engine.GameObject")
        .Base<Object>()
        .NoFactory()
        .Constructor([] { return G::Create(); })
        .Constructor([](std::string name) { return G::Create(std::move(name)); })
        .Property<&G::transform>("transform")
        .Property(
            "tag", [](const G& g) { return g.tag(); }, [](G& g, std::string t) { g.SetTag(std::move(t)); })
        .Property<&G::layer, &G::SetLayer>("layer")
        .Property<&G::activeSelf>("activeSelf")
        .Property<&G::activeInHierarchy>("activeInHierarchy")
        .Method<&G::SetActive>("SetActive", {"value"})
        .Method("CompareTag", [](const G& g, std::string_view tag) { return g.CompareTag(tag); })
        .Method("GetComponent", [](const G& g, const R::TypeInfo* type) { return FindComponent(g, type); })
        .Static("Find", [](std::string_view name) { return G::Find(name); })
        .Static("FindWithTag", [](std::string_view tag) { return G::FindWithTag(tag); })
        .Static("FindGameObjectWithTag", [](std::string_view tag) { return G::FindWithTag(tag); })
        .Static("Instantiate", [](const G& original) { return G::Instantiate(original); })
        .Static("Instantiate",
                [](const G& original, Transform* parent) { return G::Instantiate(original, parent); })
        .Static("Instantiate",
                [](const G& original, const Vector3& position, const Quaternion& rotation) {
                    return G::Instantiate(original, position, rotation);
                })
        .Static<&G::DontDestroyOnLoad>("DontDestroyOnLoad");
}

} // namespace Engine
