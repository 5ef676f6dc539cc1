/*
 * Implements game objects: creation, the component list, activation, teardown, lookup, copying and
 * the script interface. An object keeps its transform as component 0 and has its place in the tree
 * through that transform's parent and children, while a scene lists the roots. Activation changes
 * go through RefreshActive, which walks snapshots of handles because hooks may destroy or move
 * objects. Teardown detaches a subtree, marks it, runs the disable hooks, then the destroy hooks,
 * and frees it last. Instantiate builds the whole copy outside a scene, fills in its values, then
 * places and activates it.
 */
#include "engine/scene/GameObject.h"

#include "engine/core/MainThread.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/ComponentCopy.h"
#include "engine/scene/HookCall.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/scene/World.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <unordered_map>

namespace Engine {

GameObject::GameObject(std::string name, Scene* scene, bool rect) : Object(std::move(name)), _scene(scene) {
    Transform* t = rect ? new RectTransform() : new Transform();
    // Must be set before Attach, which asks activeInHierarchy; with a scene given, that reads
    // _transform to climb to the parent.
    _transform = t;
    if (rect)
        Attach(t, ComponentTypeOf<RectTransform>());
    else
        Attach(t, ComponentTypeOf<Transform>());
}

GameObject* GameObject::Create(std::string name) {
    return Create(std::move(name), World::Require("GameObject::Create").activeScene());
}

GameObject* GameObject::Create(std::string name, Scene& scene) {
    return Create(std::move(name), scene, false);
}

GameObject* GameObject::CreateUI(std::string name) {
    return Create(std::move(name), World::Require("GameObject::CreateUI").activeScene(), true);
}

GameObject* GameObject::CreateUI(std::string name, Scene& scene) {
    return Create(std::move(name), scene, true);
}

GameObject* GameObject::Create(std::string name, Scene& scene, bool rect) {
    ENGINE_ASSERT_MAIN_THREAD();
    // Checked before the allocation, so a throw here leaves no object behind.
    scene.RequireOpen(rect ? "GameObject::CreateUI" : "GameObject::Create");
    auto* go = new GameObject(std::move(name), &scene, rect);
    scene.AddRoot(go);
    return go;
}

// Answers a request for a Transform or RectTransform, which replaces slot 0 instead of adding a
// component. The one request that succeeds is a RectTransform on an object with a plain Transform;
// asking for a Transform throws on both kinds of object.
Component* GameObject::AddTransform(const ComponentType& type) {
    const bool rect = &type == &ComponentTypeOf<RectTransform>();
    if (!rect || dynamic_cast<RectTransform*>(_transform))
        throw std::invalid_argument(
            fmt::format("AddComponent: '{}' already has a {}", name(), rect ? "RectTransform" : "Transform"));
    SwapToRectTransform();
    return _transform;
}

// Builds a rectangle, moves the old transform's state and tree links into it and frees the old
// one. The caller must have checked that the object has no RectTransform yet. Raw pointers to the
// old transform dangle afterwards, so read transform() again.
void GameObject::SwapToRectTransform() {
    ENGINE_ASSERT_MAIN_THREAD();
    Transform* old = _transform;
    auto* rect = new RectTransform();
    rect->_gameObject = this;
    rect->_type = &ComponentTypeOf<RectTransform>();
    rect->_hooks = rect->_type->hooks;
    // The lifecycle flags carry over, so the replacement continues at the stage the old transform
    // had reached instead of counting as new.
    rect->_awoken = old->_awoken;
    rect->_started = old->_started;
    rect->_live = old->_live;
    // Same place: the parent's child slot, the children, the local pose (x and y become the anchored
    // position relative to the anchors in the parent's rectangle).
    rect->_parent = old->_parent;
    if (Transform* parent = old->_parent)
        std::replace(parent->_children.begin(), parent->_children.end(), old, static_cast<Transform*>(rect));
    // The swap also empties the old list, so the two transforms do not both claim the same
    // children when the old one is deleted.
    rect->_children.swap(old->_children);
    for (Transform* child : rect->_children)
        child->_parent = rect;
    rect->_localRotation = old->_localRotation;
    rect->_localScale = old->_localScale;
    // Has to come after _parent is set, since the anchored position is worked out against the
    // parent's rectangle.
    rect->SetLocalPosition(old->_localPosition);
    rect->MarkStale();
    // Slot 0 belongs to the transform; Instantiate relies on this when it copies the other
    // components from index 1 on.
    _components[0] = rect;
    _transform = rect;
    // Transforms run no hooks: the old one is freed at once and its handles go null.
    old->_parent = nullptr;
    old->_gameObject = nullptr;
    delete old;
}

// The one place scene objects are freed (with their subtree and components).
GameObject::~GameObject() {
    MarkDestroyed();
    std::vector<Transform*> children;
    // The list is taken out first and each child is unlinked before its deletion, so no child is
    // freed while this transform still lists it or while it still points up here.
    children.swap(_transform->_children);
    for (Transform* child : children) {
        child->_parent = nullptr;
        // Runs this same destructor for the child, so the whole subtree is gone before this
        // object's own components are freed.
        delete child->gameObject();
    }
    // Backwards, so the transform in slot 0 outlives the components added after it.
    for (auto it = _components.rbegin(); it != _components.rend(); ++it)
        delete *it;
}

// Guards operations that make no sense once teardown has begun: any state but Alive throws, with
// `what` naming the refused operation in the message.
void GameObject::RequireAlive(const char* what) const {
    if (lifeState() != LifeState::Alive)
        throw std::logic_error(fmt::format("{}: '{}' is being destroyed", what, name()));
}

void GameObject::SetLayer(int layer) {
    // The check comes before the store, so a rejected value leaves the old layer in place.
    if (layer < 0 || layer >= LAYER_COUNT)
        throw std::out_of_range(fmt::format("layer {} of '{}' is outside 0..31", layer, name()));
    _layer = layer;
}

// Climbs from this object to its root and needs the own flag set on each one. An object without a
// scene counts as inactive, which keeps a copy under construction and a subtree in teardown from
// being activated. The cost grows with the depth in the tree.
bool GameObject::activeInHierarchy() const {
    if (!_scene || lifeState() != LifeState::Alive) return false;
    for (const GameObject* go = this; go;) {
        if (!go->_activeSelf) return false;
        Transform* parent = go->_transform->_parent;
        go = parent ? parent->gameObject() : nullptr;
    }
    return true;
}

// Stores the flag and refreshes only when the effective state flips. Under an inactive parent
// activeInHierarchy is false before and after, so nothing runs now; the stored flag counts once
// the parent is activated.
void GameObject::SetActive(bool value) {
    if (_activeSelf == value) return;
    bool was = activeInHierarchy();
    _activeSelf = value;
    if (was != activeInHierarchy()) RefreshActive();
}

namespace {
// One stack of snapshots shared by nested walks (hooks may activate other objects); each walk owns the
// entries above where it started and drops them when it ends, so steady state allocates nothing.
struct ActiveWalkStack {
    std::vector<Ref<Component>> components;
    std::vector<Ref<GameObject>> objects;
};

// One stack per thread, kept between walks so that its capacity is reused.
ActiveWalkStack& WalkStack() {
    thread_local ActiveWalkStack stack;
    return stack;
}

// Marks where a walk's entries begin and cuts the vector back to that size on every exit, early
// returns included. If an outer walk holds entries 0 to 4, a nested one starts with base 5, pushes
// 3 more and shrinks the vector from 8 back to 5.
template <class T> struct SnapshotScope {
    std::vector<Ref<T>>& items;
    size_t base;
    explicit SnapshotScope(std::vector<Ref<T>>& v) : items(v), base(v.size()) {}
    ~SnapshotScope() { items.resize(base); }
    SnapshotScope(const SnapshotScope&) = delete;
    SnapshotScope& operator=(const SnapshotScope&) = delete;
};
} // namespace

// Refreshes this object's components first and then recurses into the children, so a parent's
// components are handled before those of its descendants.
void GameObject::RefreshActive() {
    // Hooks may change anything; walk snapshots and skip what died or moved away meanwhile. The
    // snapshot vectors may grow during a nested walk, so they are indexed, never iterated.
    Ref<GameObject> self(this);
    ActiveWalkStack& stack = WalkStack();
    {
        SnapshotScope<Component> scope(stack.components);
        // A component that a hook adds during the walk is missing from this snapshot, but Attach
        // refreshes it itself if the object is active.
        stack.components.insert(stack.components.end(), _components.begin(), _components.end());
        // Fixed before the loop: entries that nested walks push above this index are theirs and
        // must not be visited here.
        size_t end = stack.components.size();
        for (size_t i = scope.base; i < end; ++i) {
            Component* c = stack.components[i].get();
            if (c && c->_gameObject == this) c->Refresh();
            // A hook may have deleted this object, after which no member may be read. The scope
            // can still clean up, as it refers to the thread's stack and not to the object.
            if (!self) return;
        }
    }
    SnapshotScope<GameObject> scope(stack.objects);
    for (Transform* child : _transform->_children)
        stack.objects.emplace_back(child->gameObject());
    size_t end = stack.objects.size();
    for (size_t i = scope.base; i < end; ++i) {
        if (!self) return;
        GameObject* k = stack.objects[i].get();
        // Compares with the current _transform rather than a saved one, so the children are still
        // recognised if a hook swapped it for a RectTransform.
        if (k && k->_transform->_parent == _transform) k->RefreshActive();
    }
}

// Makes this object the owner of the component and appends it. On an inactive object it stops
// there, and the component waits for a later RefreshActive. On an active one Refresh runs at once,
// so owner, type and hook mask must be set before it.
Component* GameObject::Attach(Component* component, const ComponentType& type) {
    ENGINE_ASSERT_MAIN_THREAD();
    component->_gameObject = this;
    component->_type = &type;
    component->_hooks = type.hooks;
    _components.push_back(component);
    if (!activeInHierarchy()) return component;
    // Refresh may lead to the component's destruction. Reading the result back through a handle
    // gives the caller null instead of a freed pointer.
    Ref<Component> ref(component);
    component->Refresh();
    return ref.get();
}

// Makes a component through its type's create function and attaches it. Transforms are branched
// off first because each object has exactly one. The result can be null when the component did not
// survive its own activation in Attach.
Component* GameObject::AddComponent(const ComponentType& type) {
    RequireAlive("AddComponent");
    if (&type == &ComponentTypeOf<RectTransform>() || &type == &ComponentTypeOf<Transform>())
        return AddTransform(type);
    if (!type.create) throw std::invalid_argument("AddComponent: type " + type.name() + " cannot be created");
    Component* c = type.create();
    if (!c) throw std::invalid_argument("AddComponent: type " + type.name() + " cannot be created");
    return Attach(c, type);
}

void GameObject::RemoveComponent(Component* c) {
    // While the object dies its teardown runs the component's hooks and frees it.
    if (lifeState() != LifeState::Alive) return;
    // Set before the hooks run, so an Instantiate started from one of them passes over this
    // component.
    c->SetLifeState(LifeState::Destroying);
    // If either call returns false, c is not touched again: it is neither taken off the list nor
    // deleted here.
    if (!c->RunDisableHook() || !c->RunDestroyHook()) return;
    std::erase(_components, c);
    delete c;
}

namespace {

// Lists the subtree parent first, with the components in the same order, and so fixes the order in
// which DestroyNow runs hooks. Handles are stored because those hooks may free any entry before
// its turn.
void CollectSubtree(GameObject* go, std::vector<Ref<GameObject>>& objects,
                    std::vector<Ref<Component>>& components) {
    objects.emplace_back(go);
    for (Component* c : go->components())
        components.emplace_back(c);
    for (Transform* child : go->transform()->children())
        CollectSubtree(child->gameObject(), objects, components);
}

// Still part of a teardown: not freed yet and not moved out of the dying subtree.
bool Dying(const Component* c) {
    return c->gameObject()->lifeState() == LifeState::Destroying;
}

} // namespace

// Tears down the object and its subtree at once. All disable hooks run before the first destroy
// hook, so an object's OnDisable still finds its neighbours without their destroy hooks run by
// this teardown. A repeated call from one of the hooks returns at the state check.
void GameObject::DestroyNow() {
    ENGINE_ASSERT_MAIN_THREAD();
    if (lifeState() != LifeState::Alive) return;
    Ref<GameObject> self(this);

    // Detach first, keeping the world pose, so no walk over the scene meets the dying subtree.
    if (Transform* parent = _transform->_parent) {
        // The world pose has to be read while the parent is still linked. Once detached, the
        // transform has no parent, so the world values are written back as local ones.
        Vector3 position = _transform->position();
        Quaternion rotation = _transform->rotation();
        Vector3 scale = _transform->lossyScale();
        parent->DetachChild(_transform);
        _transform->_localRotation = rotation;
        _transform->SetLocalPosition(position); // a rectangle keeps it as its anchored position
        _transform->_localScale = scale;
        _transform->Changed();
    } else if (_scene) {
        // A root has no parent to leave; the scene's root list is what refers to it.
        _scene->RemoveRoot(this);
    }
    std::vector<Ref<GameObject>> objects;
    std::vector<Ref<Component>> components;
    CollectSubtree(this, objects, components);
    for (const Ref<GameObject>& go : objects) {
        go->SetLifeState(LifeState::Destroying);
        // Without a scene activeInHierarchy is false for the rest of the teardown, so a SetActive
        // from a hook finds no change to refresh.
        go->_scene = nullptr;
    }

    for (const Ref<Component>& ref : components)
        if (Component* c = ref.get(); c && Dying(c)) c->RunDisableHook();
    // Done between the two hook passes. An object that is Alive again by now, as Spare makes it,
    // is left out, and Dying also keeps its components out of the destroy pass.
    for (const Ref<GameObject>& go : objects)
        if (go && go->lifeState() == LifeState::Destroying) go->_finalTeardown = true;
    for (const Ref<Component>& ref : components)
        if (Component* c = ref.get(); c && Dying(c)) c->RunDestroyHook();

    // A hook may already have freed this object. Otherwise the destructor frees it together with
    // the children still attached to it.
    if (self) delete this;
}

// Undoes the teardown mark for this object and everything below it, so the remaining passes of
// DestroyNow skip them. It restores the life state alone; _scene, which DestroyNow has set to
// null, is not touched.
void GameObject::Spare() {
    SetLifeState(LifeState::Alive);
    for (Transform* child : _transform->_children)
        child->gameObject()->Spare();
}

// Finds an active object by name or path, in the active scene before the persistent one. For
// "/UI/Panel/Button" the leading slash sets rooted, head becomes "UI" and rest "Panel/Button".
// Without that slash, head may match at any depth.
GameObject* GameObject::Find(std::string_view name) {
    World& world = World::Require("GameObject::Find");
    bool rooted = !name.empty() && name.front() == '/';
    if (rooted) name.remove_prefix(1);
    std::string_view head = name.substr(0, name.find('/'));
    std::string_view rest = head.size() < name.size() ? name.substr(head.size() + 1) : std::string_view();
    bool hasRest = head.size() < name.size();

    // Tests one candidate for head and resolves the rest of the path below it. If the rest is not
    // found there, the result is null and the search goes on, so a later object of the same name
    // can still match.
    auto match = [&](GameObject* go) -> GameObject* {
        if (go->name() != head || !go->activeInHierarchy()) return nullptr;
        if (!hasRest) return go;
        Transform* t = go->transform()->Find(rest);
        return (t && t->gameObject()->activeInHierarchy()) ? t->gameObject() : nullptr;
    };
    std::vector<GameObject*> stack;
    for (Scene* scene : {&world.activeScene(), &world.persistentScene()}) {
        // The stack hands out its last entry first, so pushing in reverse visits the roots, and
        // below them the children, in their listed order.
        for (auto it = scene->roots().rbegin(); it != scene->roots().rend(); ++it)
            stack.push_back(*it);
        while (!stack.empty()) {
            GameObject* go = stack.back();
            stack.pop_back();
            // An object switched off hides its whole subtree, so its children are not pushed.
            if (!go->_activeSelf) continue;
            if (GameObject* found = match(go)) return found;
            // A leading slash limits head to the scene's roots, so the search does not descend.
            if (rooted) continue;
            const auto& kids = go->transform()->children();
            for (auto it = kids.rbegin(); it != kids.rend(); ++it)
                stack.push_back((*it)->gameObject());
        }
    }
    return nullptr;
}

namespace {
// Calls visit for each active object, parents before children, in the active scene and then the
// persistent one. A true result ends the whole walk, not just the current scene. The stack holds
// raw pointers, so visit must not destroy objects.
template <class F> void VisitActive(F&& visit) {
    World& world = World::Require("GameObject lookup");
    std::vector<GameObject*> stack;
    for (Scene* scene : {&world.activeScene(), &world.persistentScene()}) {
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

// Returns the first match in VisitActive's order, or null; the lambda's true result stops the walk
// there.
GameObject* GameObject::FindWithTag(std::string_view tag) {
    GameObject* found = nullptr;
    VisitActive([&](GameObject* go) {
        if (go->CompareTag(tag)) found = go;
        return found != nullptr;
    });
    return found;
}

// Appends to out without clearing it, so earlier contents stay. Returning false keeps the walk
// going through both scenes.
void GameObject::FindGameObjectsWithTag(std::string_view tag, std::vector<GameObject*>& out) {
    VisitActive([&](GameObject* go) {
        if (go->CompareTag(tag)) out.push_back(go);
        return false;
    });
}

namespace {

// Maps originals to their copies during Instantiate. A pointer that is not in the map comes back
// unchanged, so a reference to something outside the copied subtree goes on pointing at the same
// object.
class MapRemap final : public ObjectRemap {
public:
    std::unordered_map<Object*, Object*> map;
    Object* Map(Object* original) const override {
        auto it = map.find(original);
        return it == map.end() ? original : it->second;
    }
};

} // namespace

// With neither position nor rotation given, the copy keeps the original's local pose, now relative
// to the new parent.
GameObject* GameObject::Instantiate(const GameObject& original, Transform* parent) {
    return InstantiateAt(original, parent, nullptr, nullptr);
}

GameObject* GameObject::Instantiate(const GameObject& original, const Vector3& position,
                                    const Quaternion& rotation, Transform* parent) {
    return InstantiateAt(original, parent, &position, &rotation);
}

// Does the work for all Instantiate forms. want and wantCopy go together: want is a component in
// the original's subtree, and wantCopy receives its counterpart. The result is null if the copy's
// own hooks destroyed it during activation.
GameObject* GameObject::InstantiateAt(const GameObject& original, Transform* parent, const Vector3* position,
                                      const Quaternion* rotation, const Component* want,
                                      Ref<Component>* wantCopy) {
    World& world = World::Require("Instantiate");
    Scene* scene = &world.activeScene();
    if (parent) {
        parent->gameObject()->RequireAlive("Instantiate: parent");
        // A copy joins its parent's scene, which need not be the active one.
        scene = parent->gameObject()->_scene;
    }
    scene->RequireOpen("Instantiate");
    MapRemap remap;
    std::vector<std::pair<Ref<Component>, Component*>> pairs; // original, copy

    // Depth-first copy: structure, then components, then references, then placement, then activation.
    struct Builder {
        MapRemap& remap;
        std::vector<std::pair<Ref<Component>, Component*>>& pairs;
        GameObject* Copy(const GameObject& src) {
            // Built with a null scene, so it counts as inactive and the constructor's Attach does
            // not refresh the transform.
            auto* dst =
                new GameObject(src.name(), nullptr, dynamic_cast<const RectTransform*>(src._transform));
            // The object and its transform are entered separately, as properties may refer to
            // either one.
            remap.map[const_cast<GameObject*>(&src)] = dst;
            remap.map[src._transform] = dst->_transform;
            dst->_tag = src._tag;
            dst->_layer = src._layer;
            dst->_static = src._static;
            dst->_activeSelf = src._activeSelf;
            dst->_transform->CopyLocalPose(*src._transform);
            pairs.push_back({Ref<Component>(src._transform), dst->_transform});
            // Slot 0 is skipped: the constructor made the transform, and the pair pushed above
            // covers its properties.
            for (std::size_t i = 1; i < src._components.size(); ++i) {
                const Component* c = src._components[i];
                if (!c->alive()) continue; // being removed
                Component* copy = c->_type->create ? c->_type->create() : nullptr;
                if (!copy) {
                    // Frees what this level has built. Each enclosing Copy catches the exception,
                    // frees its own part and passes it on.
                    delete dst;
                    throw std::invalid_argument("Instantiate: component " + c->_type->name() + " on '" +
                                                src.name() +
                                                "' cannot be copied (it has no default constructor)");
                }
                // Like the object's active flag, part of every behaviour whether declared or not; set
                // while the copy is not attached, so nothing runs.
                if (auto* b = dynamic_cast<const Behaviour*>(c))
                    static_cast<Behaviour*>(copy)->SetEnabled(b->enabled());
                copy->_gameObject = dst;
                copy->_type = c->_type;
                // Takes the mask of the original instance rather than the type's default, so a
                // mask that differs on that instance is kept.
                copy->_hooks = c->_hooks;
                dst->_components.push_back(copy);
                remap.map[const_cast<Component*>(c)] = copy;
                pairs.push_back({Ref<Component>(const_cast<Component*>(c)), copy});
            }
            for (Transform* child : src._transform->_children) {
                GameObject* kid;
                try {
                    kid = Copy(*child->gameObject());
                } catch (...) {
                    delete dst; // takes the children copied so far with it
                    throw;
                }
                // The links are written directly, as nothing needs to be told about a tree outside
                // a scene. Appending in source order keeps the sibling order.
                kid->_transform->_parent = dst->_transform;
                dst->_transform->_children.push_back(kid->_transform);
            }
            return dst;
        }
    } builder{remap, pairs};

    GameObject* copy = builder.Copy(original);
    // Only the top object gets the suffix; its descendants keep their names.
    copy->SetName(original.name() + "(Clone)");
    try {
        // Every copy exists before any is filled in, so handles between them resolve.
        // Setters and hooks are the types' own code: should one destroy an original, copying stops.
        for (const auto& [from, to] : pairs) {
            if (!from)
                throw std::logic_error("Instantiate: a component of '" + original.name() +
                                       "' was destroyed while it was copied");
            CopyAuthoredProperties(*from, *to, remap);
            // A setter called by the line above may have destroyed the original, so the handle is
            // tested again before it is read.
            if (!from) continue;
            to->CopyUnauthored(*from, remap);
        }
#ifndef NDEBUG
        for (const auto& [from, to] : pairs)
            CheckNoHandleIntoOriginal(*to, remap);
#endif
    } catch (...) {
        // The builder linked the copies into one tree, so deleting the top frees them all.
        delete copy; // not in a scene yet: nothing else knows it
        throw;
    }
    // Stored as a handle before activation, so it goes null if a hook destroys the copied
    // component below.
    if (want) *wantCopy = Ref<Component>(remap.MapAs(const_cast<Component*>(want)));

    // From here on the copy can count as active, since activeInHierarchy requires a scene.
    SetSceneRecursive(copy, scene);
    if (parent)
        parent->AttachChild(copy->_transform, parent->childCount());
    else
        scene->AddRoot(copy);
    // Placed before activation so Awake and OnEnable see the final pose.
    if (position) copy->_transform->SetPosition(*position);
    if (rotation) copy->_transform->SetRotation(*rotation);
    // Activation may run hooks that destroy the copy; the handle then yields null instead of a
    // freed pointer.
    Ref<GameObject> ref(copy);
    if (copy->activeInHierarchy()) copy->RefreshActive();
    return ref.get();
}

// Copies the component's whole game object with its subtree, then returns the counterpart of that
// one component, or null if it did not survive activation.
Component* GameObject::InstantiateComponent(const Component& component, Transform* parent) {
    const GameObject& original = *component.gameObject();
    Ref<Component> copy;
    InstantiateAt(original, parent, nullptr, nullptr, &component, &copy);
    return copy.get();
}

// Accepts a game object or a component and ignores anything else, null included. The move applies
// to the root above the target, so passing a child takes its parents and siblings along.
void GameObject::DontDestroyOnLoad(Object* target) {
    GameObject* go = dynamic_cast<GameObject*>(target);
    if (!go)
        if (auto* c = dynamic_cast<Component*>(target)) go = c->gameObject();
    if (!go) return;
    World& world = World::Require("DontDestroyOnLoad");
    // Only whole hierarchies move between scenes; a dying one stays where it is.
    go = go->_transform->root()->gameObject();
    if (!go->alive()) return;
    Scene& persistent = world.persistentScene();
    if (go->_scene == &persistent) return;
    // Comes before RemoveRoot, so a throw leaves the hierarchy in its old scene instead of in
    // none.
    persistent.RequireOpen("DontDestroyOnLoad");
    if (go->_scene) go->_scene->RemoveRoot(go);
    SetSceneRecursive(go, &persistent);
    persistent.AddRoot(go);
}

std::string GameObject::ToString() const {
    return name() + " (GameObject)";
}

// Each object stores its own scene pointer, so a move has to rewrite the whole subtree.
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
// Turns a missing type, or one without an instance test, into an exception, so the searches below
// can call isInstance unchecked.
const R::TypeInfo& RequireComponentType(const R::TypeInfo* type) {
    if (!type || !type->isInstance) throw std::invalid_argument("the type is not a component type");
    return *type;
}
bool IsOfType(const Component* c, const R::TypeInfo& type) {
    // The answer has three outcomes: above zero is a match, zero is none, and below zero leaves it
    // undecided, in which case the instance test on the component itself decides.
    const int known = DeclaredIsA(c->type().info(), type);
    return known > 0 || (known < 0 && type.isInstance(c));
}
Component* FirstOf(const GameObject& go, const R::TypeInfo& type) {
    for (Component* c : go.components())
        if (IsOfType(c, type)) return c;
    return nullptr;
}
void AllOf(const GameObject& go, const R::TypeInfo& type, std::vector<Component*>& out) {
    for (Component* c : go.components())
        if (IsOfType(c, type)) out.push_back(c);
}
// Searches go itself before its children, depth first, and stops at the first match. An inactive
// object ends its branch before its components are looked at.
Component* FirstInChildren(const GameObject& go, const R::TypeInfo& type, bool includeInactive) {
    if (!includeInactive && !go.activeInHierarchy()) return nullptr;
    if (Component* c = FirstOf(go, type)) return c;
    const Transform* t = go.transform();
    for (int i = 0; i < t->childCount(); ++i)
        if (Component* c = FirstInChildren(*t->GetChild(i)->gameObject(), type, includeInactive)) return c;
    return nullptr;
}
// Appends matches in the order FirstInChildren searches, so the first entry is the component that
// search would return.
void CollectInChildren(const GameObject& go, const R::TypeInfo& type, bool includeInactive,
                       std::vector<Component*>& out) {
    if (!includeInactive && !go.activeInHierarchy()) return;
    AllOf(go, type, out);
    const Transform* t = go.transform();
    for (int i = 0; i < t->childCount(); ++i)
        CollectInChildren(*t->GetChild(i)->gameObject(), type, includeInactive, out);
}
} // namespace

// Same walks as the templates in GameObject.h: an inactive object hides its subtree from the children's
// search, while the parents' search skips inactive objects and goes on upwards.
namespace ComponentLookup {
Component* First(const GameObject& go, const R::TypeInfo* type) {
    return FirstOf(go, RequireComponentType(type));
}
std::vector<Component*> All(const GameObject& go, const R::TypeInfo* type) {
    std::vector<Component*> out;
    AllOf(go, RequireComponentType(type), out);
    return out;
}
Component* InChildren(const GameObject& go, const R::TypeInfo* type, bool includeInactive) {
    return FirstInChildren(go, RequireComponentType(type), includeInactive);
}
std::vector<Component*> AllInChildren(const GameObject& go, const R::TypeInfo* type, bool includeInactive) {
    std::vector<Component*> out;
    CollectInChildren(go, RequireComponentType(type), includeInactive, out);
    return out;
}
// Starts at go itself and climbs to the root. With the middle of three nested objects switched off
// and includeInactive false, a search from the lowest skips it and the middle one, both inactive
// in the hierarchy, and can still match on the root.
Component* InParent(const GameObject& go, const R::TypeInfo* type, bool includeInactive) {
    const R::TypeInfo& want = RequireComponentType(type);
    for (const Transform* t = go.transform(); t; t = t->parent()) {
        const GameObject& up = *t->gameObject();
        if (!includeInactive && !up.activeInHierarchy()) continue;
        if (Component* c = FirstOf(up, want)) return c;
    }
    return nullptr;
}
// The same climb without stopping at a match, so components of nearer objects come first.
std::vector<Component*> AllInParent(const GameObject& go, const R::TypeInfo* type, bool includeInactive) {
    const R::TypeInfo& want = RequireComponentType(type);
    std::vector<Component*> out;
    for (const Transform* t = go.transform(); t; t = t->parent()) {
        const GameObject& up = *t->gameObject();
        if (!includeInactive && !up.activeInHierarchy()) continue;
        AllOf(up, want, out);
    }
    return out;
}
} // namespace ComponentLookup

namespace {
// go:AddComponent(Type) through the type's factory, which attaches the component to the object it is given.
Component* AddDeclaredComponent(GameObject& go, const R::TypeInfo* type) {
    // Every object has its transform: say so rather than that the type cannot be added.
    if (type == &R::TypeOf<Transform>()) return go.AddComponent(ComponentTypeOf<Transform>());
    if (!type || !type->IsA(R::TypeOf<Component>()) || !type->create || !type->toObject)
        throw std::invalid_argument((type ? type->name : std::string("nil")) +
                                    " is not a component type that can be added");
    // The object is handed over as the factory's context; a factory set by DeclareComponent casts
    // it back and calls AddComponent on it.
    void* made = type->create(&go);
    auto* component = made ? dynamic_cast<Component*>(type->toObject(made)) : nullptr;
    // The owner shows whether the factory attached the component. One made elsewhere is destroyed
    // and reported by the same exception as a null result.
    if (component && component->gameObject() != &go) {
        // A plain constructor made it without attaching it: nothing owns it.
        type->destroy(made);
        component = nullptr;
    }
    if (!component) throw std::invalid_argument(type->name + " cannot be added to " + go.name());
    return component;
}

// Compares descriptor addresses, so exactly these two types are accepted and a type derived from
// them is refused. A null type is reported as nil.
GameObject* CreateWith(std::string name, const R::TypeInfo* transform) {
    if (transform == &R::TypeOf<RectTransform>()) return GameObject::CreateUI(std::move(name));
    if (transform == &R::TypeOf<Transform>()) return GameObject::Create(std::move(name));
    throw std::invalid_argument(
        "GameObject(name, transform): transform must be Transform or RectTransform, got " +
        (transform ? transform->name : std::string("nil")));
}

} // namespace

// Registers what scripts see of a game object. Lambdas have no default arguments, so each optional
// parameter is a separate overload, and the lookups without includeInactive pass false. activeSelf
// is given no setter, so scripts change it through SetActive, which also refreshes the subtree.
ENGINE_DECLARE(GameObject) {
    using G = GameObject;
    R::Class<G>("Engine.GameObject")
        .Base<Object>()
        .NoFactory()
        .Constructor([] { return G::Create(); })
        .Constructor([](std::string name) { return G::Create(std::move(name)); })
        // GameObject("name", RectTransform): an interface element.
        .Constructor([](std::string name, const R::TypeInfo* transform) {
            return CreateWith(std::move(name), transform);
        })
        .Static("CreateUI", [](std::string name) { return G::CreateUI(std::move(name)); }, {"name"})
        .Static("Create", [] { return G::Create(); })
        .Static("Create", [](std::string name) { return G::Create(std::move(name)); }, {"name"})
        .StaticProperty("LAYER_COUNT", [] { return G::LAYER_COUNT; })
        .Static("FindGameObjectsWithTag",
                [](std::string_view tag) {
                    // Turns the appending C++ form into a returned list, which starts empty on
                    // each call.
                    std::vector<G*> found;
                    G::FindGameObjectsWithTag(tag, found);
                    return found;
                },
                {"tag"})
        .Property<&G::transform>("transform")
        .Property(
            "tag", [](const G& g) { return g.tag(); }, [](G& g, std::string t) { g.SetTag(std::move(t)); })
        .Property<&G::layer, &G::SetLayer>("layer")
        .Property<&G::isStatic, &G::SetStatic>("isStatic")
        .Property<&G::activeSelf>("activeSelf")
        .Property<&G::activeInHierarchy>("activeInHierarchy")
        .Method<&G::SetActive>("SetActive", {"value"})
        .Method("CompareTag", [](const G& g, std::string_view tag) { return g.CompareTag(tag); })
        .Method("GetComponent",
                [](const G& g, const R::TypeInfo* type) { return ComponentLookup::First(g, type); })
        .Method("GetComponents",
                [](const G& g, const R::TypeInfo* type) { return ComponentLookup::All(g, type); })
        .Method(
            "GetComponentInChildren",
            [](const G& g, const R::TypeInfo* type) { return ComponentLookup::InChildren(g, type, false); })
        .Method("GetComponentInChildren",
                [](const G& g, const R::TypeInfo* type, bool includeInactive) {
                    return ComponentLookup::InChildren(g, type, includeInactive);
                })
        .Method("GetComponentsInChildren",
                [](const G& g, const R::TypeInfo* type) {
                    return ComponentLookup::AllInChildren(g, type, false);
                })
        .Method("GetComponentsInChildren",
                [](const G& g, const R::TypeInfo* type, bool includeInactive) {
                    return ComponentLookup::AllInChildren(g, type, includeInactive);
                })
        .Method("GetComponentInParent",
                [](const G& g, const R::TypeInfo* type) { return ComponentLookup::InParent(g, type, false); })
        .Method("GetComponentInParent",
                [](const G& g, const R::TypeInfo* type, bool includeInactive) {
                    return ComponentLookup::InParent(g, type, includeInactive);
                })
        .Method(
            "GetComponentsInParent",
            [](const G& g, const R::TypeInfo* type) { return ComponentLookup::AllInParent(g, type, false); })
        .Method("GetComponentsInParent",
                [](const G& g, const R::TypeInfo* type, bool includeInactive) {
                    return ComponentLookup::AllInParent(g, type, includeInactive);
                })
        .Property("components", [](const G& g) { return g.components(); })
        .Method("AddComponent", [](G& g, const R::TypeInfo* type) { return AddDeclaredComponent(g, type); },
                {"type"})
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
