/*
 * Carries pointer events from a target object to the components that handle them, and from there
 * to listeners. ExecuteEvents climbs the hierarchy to the nearest object with an enabled handler
 * and calls its handlers; EventTrigger and Button then invoke their UIEvent lists. Since any
 * listener may change or destroy what is being walked, the code works on copies and on Ref
 * handles. ButtonClickedEvent gives scripts access to a button's click listeners without owning
 * the button.
 */
#include "engine/ui/EventTrigger.h"
#include "engine/core/Debug.h"
#include "engine/core/Ref.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"

#include <fmt/format.h>

#include <memory>

namespace Engine {

// Defined here so that the UIEvent template in the header can log without pulling in the debug
// header.
void LogListenerError(const char* what) {
    Debug::LogErrorFormat("interface listener failed: {}", what);
}

// Adds an entry even when the type already has one; both then run. The reference lasts only until
// triggers next grows, so add listeners before adding another entry.
EventTrigger::Entry& EventTrigger::AddEntry(EventTriggerType type) {
    Entry& e = triggers.emplace_back();
    e.eventID = type;
    return e;
}

// An entry without listeners counts too, so it still stops the climb in GetEventHandler() at this
// object.
bool EventTrigger::Handles(EventTriggerType type) const {
    for (const Entry& e : triggers)
        if (e.eventID == type) return true;
    return false;
}

void EventTrigger::OnPointerEvent(EventTriggerType type, PointerEventData& data) {
    // Tested before each pass, because triggers is gone once a listener has destroyed this
    // component. The size is read afresh as well, so an entry of the same type appended by a
    // listener runs within the same event.
    const Ref<EventTrigger> self(this);
    // By index: a listener may add entries (or destroy this trigger).
    for (std::size_t i = 0; self && i < triggers.size(); ++i)
        if (triggers[i].eventID == type) {
            // A copy, as the entry itself may move or vanish while its listeners run.
            const UIEvent<PointerEventData&> callback = triggers[i].callback;
            callback.Invoke(data);
        }
}

void Button::Press() {
    if (IsInteractable()) onClick.Invoke();
}

void Button::OnPointerEvent(EventTriggerType type, PointerEventData& data) {
    // Touches pass this test because their button field stays at its default, Left.
    if (type != EventTriggerType::PointerClick || data.button != PointerButton::Left) return;
    // Interactability is checked only in Press(), not in Handles(), so a button that is not
    // interactable still takes the click and no object above it receives it.
    Press();
}

// Every call through the wrapper passes here first; `what` puts the member's name in the message.
Button& ButtonClickedEvent::Require(const char* what) const {
    if (!_button) throw std::runtime_error(fmt::format("Button.onClick.{}: the button was destroyed", what));
    return *_button;
}

int ButtonClickedEvent::AddListener(std::function<void()> listener) {
    // The listener is stored in the button, so it outlives this wrapper, and the id works through
    // any other wrapper of the same button.
    return Require("AddListener").onClick.AddListener(std::move(listener));
}

void ButtonClickedEvent::RemoveListener(int id) {
    // An id that is not in the list is ignored.
    Require("RemoveListener").onClick.RemoveListener(id);
}

void ButtonClickedEvent::RemoveAllListeners() {
    // Clears the listeners added from C++ too, since both sides share one list.
    Require("RemoveAllListeners").onClick.RemoveAllListeners();
}

void ButtonClickedEvent::Invoke() {
    // Goes straight to the listeners, so unlike Button::Press() it also runs them when the button
    // is not interactable.
    Require("Invoke").onClick.Invoke();
}

int ButtonClickedEvent::listenerCount() const {
    return Require("listenerCount").onClick.listenerCount();
}

bool ExecuteEvents::Execute(GameObject* target, EventTriggerType type, PointerEventData& data) {
    if (!target) return false;
    const Ref<GameObject> alive(target);
    // Gathered before any call, because a handler may add or remove components and upset the loop
    // over them.
    std::vector<Ref<Component>> handlers;
    for (Component* c : target->components())
        if (auto* h = dynamic_cast<IPointerEventHandler*>(c);
            h && h->Handles(type) && c->isActiveAndEnabled())
            handlers.emplace_back(c);
    // A handler destroyed by an earlier one is skipped, and none run once the object itself is
    // gone. The enabled state is not tested again.
    for (const Ref<Component>& c : handlers)
        if (c && alive) dynamic_cast<IPointerEventHandler*>(c.get())->OnPointerEvent(type, data);
    // Tells whether handlers were found, even if one was destroyed before its turn.
    return !handlers.empty();
}

// Uses the same test as Execute() but calls nothing. For a click on a label inside a button it
// returns the button's object; a null target gives null.
GameObject* ExecuteEvents::GetEventHandler(GameObject* target, EventTriggerType type) {
    for (Transform* t = target ? target->transform() : nullptr; t; t = t->parent())
        for (Component* c : t->gameObject()->components())
            if (auto* h = dynamic_cast<IPointerEventHandler*>(c);
                h && h->Handles(type) && c->isActiveAndEnabled())
                return t->gameObject();
    return nullptr;
}

GameObject* ExecuteEvents::ExecuteHierarchy(GameObject* target, EventTriggerType type,
                                            PointerEventData& data) {
    // Held by Ref, so the result is null if the handler destroys its own object. Only this nearest
    // object gets the event, which does not travel further up.
    const Ref<GameObject> handler(GetEventHandler(target, type));
    if (handler) Execute(handler.get(), type, data);
    return handler.get();
}

namespace R = Reflect;

ENGINE_DECLARE(EventTriggerType) {
    R::Enum<EventTriggerType>("Engine.EventTriggerType")
        .Value("PointerEnter", EventTriggerType::PointerEnter)
        .Value("PointerExit", EventTriggerType::PointerExit)
        .Value("PointerDown", EventTriggerType::PointerDown)
        .Value("PointerUp", EventTriggerType::PointerUp)
        .Value("PointerClick", EventTriggerType::PointerClick)
        .Value("Drag", EventTriggerType::Drag)
        .Value("Drop", EventTriggerType::Drop)
        .Value("Scroll", EventTriggerType::Scroll)
        .Value("UpdateSelected", EventTriggerType::UpdateSelected)
        .Value("Select", EventTriggerType::Select)
        .Value("Deselect", EventTriggerType::Deselect)
        .Value("Move", EventTriggerType::Move)
        .Value("InitializePotentialDrag", EventTriggerType::InitializePotentialDrag)
        .Value("BeginDrag", EventTriggerType::BeginDrag)
        .Value("EndDrag", EventTriggerType::EndDrag)
        .Value("Submit", EventTriggerType::Submit)
        .Value("Cancel", EventTriggerType::Cancel);
}

ENGINE_DECLARE(PointerEventData) {
    // The three object properties have getters only, so they can be read but not retargeted
    // through reflection, and they read as null once the object is destroyed.
    R::Value<PointerEventData>("Engine.PointerEventData")
        .Constructor<>()
        .Field<&PointerEventData::pointerId>("pointerId")
        .Field<&PointerEventData::position>("position")
        .Field<&PointerEventData::delta>("delta")
        .Field<&PointerEventData::pressPosition>("pressPosition")
        .Field<&PointerEventData::clickCount>("clickCount")
        .Field<&PointerEventData::dragging>("dragging")
        .Property("pointerEnter", [](const PointerEventData& d) { return d.pointerEnter.get(); })
        .Property("pointerPress", [](const PointerEventData& d) { return d.pointerPress.get(); })
        .Property("pointerDrag", [](const PointerEventData& d) { return d.pointerDrag.get(); })
        .Field<&PointerEventData::used>("used");
}

ENGINE_DECLARE(EventTrigger) {
    DeclareComponent<EventTrigger>("Engine.EventTrigger")
        .Base<Behaviour>()
        .Property<&Behaviour::enabled, &Behaviour::SetEnabled>("enabled")
        .Authored()
        .Property("triggerCount", [](const EventTrigger& t) { return static_cast<int>(t.triggers.size()); });
}

ENGINE_DECLARE(Button) {
    DeclareComponent<Button>("Engine.Button")
        .Base<Behaviour>()
        .Property<&Behaviour::enabled, &Behaviour::SetEnabled>("enabled")
        .Authored()
        .Field<&Button::interactable>("interactable")
        .Authored()
        .Method<&Button::IsInteractable>("IsInteractable")
        .Method<&Button::Press>("Press")
        .Property("onClick", [](const Button& b) {
            // Each read makes a new wrapper, so two reads differ as objects but act on the same
            // button. The cast is needed because the getter receives a const button while the
            // wrapper changes its listeners.
            return std::make_shared<ButtonClickedEvent>(const_cast<Button&>(b));
        });
}

ENGINE_DECLARE(ButtonClickedEvent) {
    using E = ButtonClickedEvent;
    // A wrapper makes sense only with a button behind it, so scripts get one from Button.onClick
    // instead of creating it.
    R::Record<E>("Engine.ButtonClickedEvent")
        .NoFactory()
        .Method<&E::AddListener>("AddListener", {"call"})
        .Method<&E::RemoveListener>("RemoveListener", {"id"})
        .Method<&E::RemoveAllListeners>("RemoveAllListeners")
        .Method<&E::Invoke>("Invoke")
        .Property<&E::listenerCount>("listenerCount");
}

} // namespace Engine
