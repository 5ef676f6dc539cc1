#pragma once

#include "engine/core/Ref.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/EventData.h"

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Engine {

class GameObject;

// Receives pointer events on its object; Button and EventTrigger are the two kinds.
class IPointerEventHandler {
public:
    virtual ~IPointerEventHandler() = default;
    virtual bool Handles(EventTriggerType type) const = 0;
    virtual void OnPointerEvent(EventTriggerType type, PointerEventData& data) = 0;
};

// Listeners called in the order they were added. A listener added or removed during a call takes effect
// from the next call; an error in one is logged and the others still run.
template <class... Args> class UIEvent {
public:
    using Listener = std::function<void(Args...)>;
    // Returns an id for RemoveListener. Throws std::invalid_argument for an empty function.
    int AddListener(Listener listener);
    void RemoveListener(int id);
    void RemoveAllListeners() { _listeners.clear(); }
    int listenerCount() const { return static_cast<int>(_listeners.size()); }
    void Invoke(Args... args) const;

private:
    struct Entry {
        int id;
        Listener listener;
    };
    std::vector<Entry> _listeners;
    int _nextId = 1;
};

// Calls the listeners of the entries for each event type.
class EventTrigger : public Behaviour, public IPointerEventHandler {
public:
    struct Entry {
        EventTriggerType eventID = EventTriggerType::PointerClick;
        UIEvent<PointerEventData&> callback;
    };
    std::vector<Entry> triggers;
    // A copy answers the same events with the same listeners.
    void CopyUnauthored(const Component& original, const ObjectRemap&) override {
        triggers = static_cast<const EventTrigger&>(original).triggers;
    }
    // A new entry for the type, returned for its listeners.
    Entry& AddEntry(EventTriggerType type);

    bool Handles(EventTriggerType type) const override;
    void OnPointerEvent(EventTriggerType type, PointerEventData& data) override;
};

class Button : public Behaviour, public IPointerEventHandler {
public:
    bool interactable = true;
    UIEvent<> onClick;
    // Interactable and active and enabled.
    bool IsInteractable() const { return interactable && isActiveAndEnabled(); }
    // As a click would: the listeners, when interactable.
    void Press();

    bool Handles(EventTriggerType type) const override { return type == EventTriggerType::PointerClick; }
    void CopyUnauthored(const Component& original, const ObjectRemap&) override {
        onClick = static_cast<const Button&>(original).onClick;
    }
    void OnPointerEvent(EventTriggerType type, PointerEventData& data) override;
};

// A button's click event as scripts hold it (button.onClick): the button by handle, so using the event of
// a destroyed button is an error naming it rather than a dangling reference.
class ButtonClickedEvent {
public:
    explicit ButtonClickedEvent(Button& button) : _button(&button) {}
    // Each throws std::runtime_error once the button is destroyed.
    int AddListener(std::function<void()> listener);
    void RemoveListener(int id);
    void RemoveAllListeners();
    void Invoke();
    int listenerCount() const;

private:
    Button& Require(const char* what) const;
    Ref<Button> _button;
};

class ExecuteEvents {
public:
    // The handlers on the object (enabled ones) get the event; true when one took it.
    static bool Execute(GameObject* target, EventTriggerType type, PointerEventData& data);
    // From the object up to the root, the first object with a handler for the type gets it; returns that
    // object, or null.
    static GameObject* ExecuteHierarchy(GameObject* target, EventTriggerType type, PointerEventData& data);
    static GameObject* GetEventHandler(GameObject* target, EventTriggerType type);
};

void LogListenerError(const char* what);

template <class... Args> int UIEvent<Args...>::AddListener(Listener listener) {
    if (!listener) throw std::invalid_argument("UIEvent.AddListener: listener is empty");
    _listeners.push_back(Entry{_nextId, std::move(listener)});
    return _nextId++;
}

template <class... Args> void UIEvent<Args...>::RemoveListener(int id) {
    std::erase_if(_listeners, [id](const Entry& e) { return e.id == id; });
}

template <class... Args> void UIEvent<Args...>::Invoke(Args... args) const {
    // A copy: a listener may add, remove or destroy anything, this event's owner included.
    const std::vector<Entry> snapshot = _listeners;
    for (const Entry& e : snapshot) {
        try {
            e.listener(args...);
        } catch (const std::exception& error) {
            LogListenerError(error.what());
        } catch (...) {
            if (!std::current_exception()) throw; // LuaJIT unwinding to its pcall (a foreign exception)
            LogListenerError("unknown error");
        }
    }
}

} // namespace Engine
