#pragma once

#include "engine/core/Object.h"
#include "engine/scene/ComponentType.h"

#include <vector>

namespace Engine {

class GameObject;
class Transform;
class Collider;
class Collision;

// Something attached to a game object. Hooks are virtual; the player calls only the ones a type overrides.
class Component : public Object {
public:
    Component() = default;
    Component(const Component& other) : Object(other) {}
    ~Component() override;

    GameObject* gameObject() const { return _gameObject; }
    Transform* transform() const;
    const std::string& tag() const;
    bool CompareTag(std::string_view tag) const;
    const ComponentType& type() const { return *_type; }
    // Active in the hierarchy and, for behaviours, enabled.
    bool isActiveAndEnabled() const;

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

    // After Instantiate: point references into the copied hierarchy at the copies.
    virtual void RemapReferences(const class ObjectRemap&) {}

    const std::string& name() const override;
    void SetName(std::string name) override;
    std::string ToString() const override;

protected:
    void DestroyNow() override;
    // Behaviours override: whether the enabled flag is set.
    virtual bool enabledSelf() const { return true; }
    // Enable state changed; keeps the player's hook lists in step.
    void RefreshEnabledState();

private:
    friend class GameObject;
    friend class Player;
    GameObject* _gameObject = nullptr;
    const ComponentType* _type = nullptr;
    bool _awoken = false;
    bool _started = false;
    bool _removing = false;
    bool _live = false;           // counted as enabled by the player (OnEnable called, OnDisable not yet)
    int _slots[3] = {-1, -1, -1}; // index in the player's fixed, frame and late hook lists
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
