#pragma once

#include "engine/core/Object.h"
#include "engine/scene/ComponentType.h"

#include <cstdint>
#include <vector>

namespace Engine {

class GameObject;
class Transform;
class World;
class Collider;
class Collision;

// Something attached to a game object. Hooks are virtual; the player calls only the ones in the component's
// hook mask (by default the ones its type overrides). Freed only by its game object.
class Component : public Object {
public:
    Component() = default;
    // Instantiate copies through the reflection (CopyUnauthored), never by the C++ copy.
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    GameObject* gameObject() const { return _gameObject; }
    Transform* transform() const;
    const std::string& tag() const;
    bool CompareTag(std::string_view tag) const;
    const ComponentType& type() const { return *_type; }
    // Active in the hierarchy and, for behaviours, enabled.
    bool isActiveAndEnabled() const;

    // The hooks the loop calls on this instance. A script-driven component narrows the mask to what its
    // script defines; a change takes effect at the next phase boundary.
    std::uint32_t hookMask() const { return _hooks; }
    void SetHookMask(std::uint32_t hooks);
    bool HasHook(HookBits bit) const { return (_hooks & bit) != 0; }

    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent(bool includeInactive = false) const;
    template <class T> void GetComponents(std::vector<T*>& out) const;
    template <class T> void GetComponentsInChildren(bool includeInactive, std::vector<T*>& out) const;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnCollisionStay(const Collision&) {}
    virtual void OnCollisionExit(const Collision&) {}
    virtual void OnTriggerEnter(Collider*) {}
    virtual void OnTriggerStay(Collider*) {}
    virtual void OnTriggerExit(Collider*) {}
    virtual void OnApplicationPause(bool /*pauseStatus*/) {}
    virtual void OnApplicationFocus(bool /*hasFocus*/) {}
    virtual void OnApplicationQuit() {}

    // Instantiate makes a copy with the default constructor and copies the authored properties of its
    // declaration; then this copies what they do not carry (state a script or the host set, runtime-made
    // assets). Handles taken from `original` that may reach into the copied hierarchy go through `remap`.
    virtual void CopyUnauthored(const Component& /*original*/, const class ObjectRemap& /*remap*/) {}

    const std::string& name() const override;
    void SetName(std::string name) override;
    std::string ToString() const override;

protected:
    ~Component() override;
    void DestroyNow() override;
    // Behaviours override: whether the enabled flag is set.
    virtual bool enabledSelf() const { return true; }
    // Brings the component in step with its object's state: Awake once it is first active, then OnEnable or
    // OnDisable as its enabled state changed. Returns false when a hook destroyed it.
    bool Refresh();
    // Stops what the component runs on its own while its object is inactive (coroutines).
    virtual void Suspend() {}

private:
    friend class GameObject;
    friend class World;
    // Teardown: OnDisable when enabled, then (stopping its coroutines) OnDestroy once when it was awoken.
    // Each returns false when a hook destroyed the component.
    bool RunDisableHook();
    bool RunDestroyHook();

    GameObject* _gameObject = nullptr;
    const ComponentType* _type = nullptr;
    std::uint32_t _hooks = 0;
    bool _awoken = false;
    bool _started = false;
    bool _destroyHookRun = false;
    bool _live = false;           // enabled as far as the loop knows (OnEnable called, OnDisable not yet)
    int _slots[3] = {-1, -1, -1}; // index in the world's fixed, frame and late hook lists
    // The world whose lists and start queue it joins: its object's, fixed when it first goes live, so it
    // leaves that world whichever is current when it is disabled or destroyed.
    World* _world = nullptr;
};

// Maps originals to their copies during Instantiate.
class ObjectRemap {
public:
    virtual ~ObjectRemap() = default;
    // The copy of `original`, or `original` itself when it was not part of the copied hierarchy.
    virtual Object* Map(Object* original) const = 0;
    template <class T> T* MapAs(T* original) const { return static_cast<T*>(Map(original)); }
};

} // namespace Engine
