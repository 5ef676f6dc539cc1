/*
 * Runs each pointer through a hit test and then a hover, press and drag state machine, once per
 * Update. Update finds or creates the pointer's record, hands a copy to ProcessPointer and writes
 * the copy back, so targets and flags carry over to the next frame. ProcessPointer picks its
 * target with RaycastTop and delivers through ExecuteEvents, whose handlers may destroy this
 * system; both methods therefore hold a Ref to it and test that before using members again. A
 * shared list of enabled systems backs current().
 */
#include "engine/ui/EventSystem.h"
#include "engine/input/Input.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Mask.h"

#include <algorithm>

namespace Engine {

namespace {

// Holds raw, non-owning pointers, which is why both OnDisable and the destructor take the system
// out.
std::vector<EventSystem*>& Enabled() {
    static std::vector<EventSystem*> systems;
    return systems;
}

// Root-first sibling indices: lexicographic order is drawing order.
void DrawPath(const Transform* t, std::vector<int>& out) {
    out.clear();
    for (; t; t = t->parent())
        out.push_back(t->GetSiblingIndex());
    std::reverse(out.begin(), out.end());
}

// The walk goes on to the root and overwrites as it climbs, so the root-most canvas decides and
// the order of a nested one has no effect. Without a canvas the result is 0.
int SortingOrder(const Transform* t) {
    int order = 0;
    for (; t; t = t->parent())
        if (const Canvas* c = t->gameObject()->GetComponent<Canvas>()) order = c->sortingOrder;
    return order;
}

} // namespace

bool EventSystem::DrawsAfter(const Transform& a, const Transform& b) {
    const int oa = SortingOrder(&a), ob = SortingOrder(&b);
    if (oa != ob) return oa > ob;
    // Kept between calls: pointers are raycast every frame.
    static std::vector<int> pa, pb;
    DrawPath(&a, pa);
    DrawPath(&b, pb);
    // With paths {0,2} and {0,1,5} the first wins at 2 > 1. A parent's path is a prefix of its
    // child's, and the longer one compares greater, so {0,1,5} draws over {0,1}.
    return pa > pb;
}

GameObject* EventSystem::RaycastTop(const Vector2& screenPoint) {
    const Graphic* best = nullptr;
    for (const Graphic* g : Graphic::active()) {
        const RectTransform* rect = g->rectTransform();
        if (!g->raycastTarget || !rect ||
            !RectTransformUtility::RectangleContainsScreenPoint(*rect, screenPoint) ||
            !Mask::Reaches(*g->transform(), screenPoint))
            continue;
        if (!best || DrawsAfter(*g->transform(), *best->transform())) best = g;
    }
    return best ? best->gameObject() : nullptr;
}

// The returned reference points into _pointers and is good only until the next insertion. A new
// pointer has no earlier position, so its delta keeps the default.
PointerEventData& EventSystem::Pointer(int id, const Vector2& position) {
    for (PointerEventData& p : _pointers)
        if (p.pointerId == id) {
            p.delta = position - p.position;
            p.position = position;
            return p;
        }
    PointerEventData& p = _pointers.emplace_back();
    p.pointerId = id;
    p.position = position;
    return p;
}

void EventSystem::ProcessPointer(PointerEventData& data, bool pressedThisFrame, bool releasedThisFrame) {
    const Ref<EventSystem> self(this);
    const Ref<GameObject> hit(RaycastTop(data.position));
    if (hit.get() != data.pointerEnter.get()) {
        // Exit goes out while pointerEnter still names the old object; only then does the new one
        // take its place and get Enter.
        if (data.pointerEnter)
            ExecuteEvents::ExecuteHierarchy(data.pointerEnter.get(), EventTriggerType::PointerExit, data);
        data.pointerEnter = hit;
        if (hit) ExecuteEvents::ExecuteHierarchy(hit.get(), EventTriggerType::PointerEnter, data);
    }
    if (pressedThisFrame) {
        data.pressPosition = data.position;
        data.eligibleForClick = true;
        data.dragging = false;
        data.clickCount = 1;
        GameObject* down = ExecuteEvents::ExecuteHierarchy(hit.get(), EventTriggerType::PointerDown, data);
        // No down handler: the click handler above the hit object is the one pressed.
        data.pointerPress =
            down ? down : ExecuteEvents::GetEventHandler(hit.get(), EventTriggerType::PointerClick);
        data.pointerDrag = ExecuteEvents::GetEventHandler(hit.get(), EventTriggerType::Drag);
        if (data.pointerDrag)
            ExecuteEvents::Execute(data.pointerDrag.get(), EventTriggerType::InitializePotentialDrag, data);
    }
    // Handlers have run by now, and the drag test below reads the member pixelDragThreshold.
    if (!self) return;
    if (data.pointerDrag && !pressedThisFrame && !releasedThisFrame) {
        // Squared lengths spare a square root: with a threshold of 10, a move of (6, 8) gives 36 +
        // 64 = 100 and starts the drag.
        if (!data.dragging && (data.position - data.pressPosition).sqrMagnitude() >=
                                  static_cast<float>(pixelDragThreshold * pixelDragThreshold)) {
            data.dragging = true;
            // Once a drag begins, the release no longer counts as a click.
            data.eligibleForClick = false;
            ExecuteEvents::Execute(data.pointerDrag.get(), EventTriggerType::BeginDrag, data);
        }
        // Drag may follow BeginDrag in the same frame; pointerDrag is tested again because the
        // BeginDrag handler may have destroyed its object.
        if (data.dragging && data.delta.sqrMagnitude() > 0.0f && data.pointerDrag)
            ExecuteEvents::Execute(data.pointerDrag.get(), EventTriggerType::Drag, data);
    }
    if (releasedThisFrame) {
        const Ref<GameObject> pressed = data.pointerPress;
        if (pressed) ExecuteEvents::Execute(pressed.get(), EventTriggerType::PointerUp, data);
        // Both ends are compared by handler, not by hit object, so going down on a button's label
        // and up on its background still clicks.
        if (pressed && data.eligibleForClick &&
            ExecuteEvents::GetEventHandler(hit.get(), EventTriggerType::PointerClick) == pressed.get())
            ExecuteEvents::Execute(pressed.get(), EventTriggerType::PointerClick, data);
        if (data.dragging && data.pointerDrag)
            ExecuteEvents::Execute(data.pointerDrag.get(), EventTriggerType::EndDrag, data);
        // Cleared only after Up, Click and EndDrag, whose handlers can still read these fields.
        // pointerEnter stays, since hovering outlasts the press.
        data.pointerPress = nullptr;
        data.pointerDrag = nullptr;
        data.dragging = false;
        data.eligibleForClick = false;
    }
}

void EventSystem::Update() {
    const Ref<EventSystem> self(this);
    _seen.clear();
    for (const Touch& t : Input::touches()) {
        PointerEventData& p = Pointer(t.fingerId, t.position);
        _seen.push_back(t.fingerId);
        // A copy: handlers may make this system add pointers (and so move the list).
        PointerEventData data = p;
        ProcessPointer(data, t.phase == TouchPhase::Began,
                       t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled);
        if (!self) return;
        // The record is looked up again by id because the reference p may dangle after the
        // handlers; if the record is gone, nothing is written.
        for (PointerEventData& q : _pointers)
            if (q.pointerId == data.pointerId) q = data;
    }
    const Vector3 mouse = Input::mousePosition();
    PointerEventData data = Pointer(-1, Vector2(mouse.x, mouse.y));
    // Marks the mouse as seen, so the clean-up below keeps its record between frames.
    _seen.push_back(-1);
    ProcessPointer(data, Input::GetMouseButtonDown(0), Input::GetMouseButtonUp(0));
    if (!self) return;
    for (PointerEventData& q : _pointers)
        if (q.pointerId == -1) q = data;
    // Fingers that lifted are forgotten.
    std::erase_if(_pointers, [&](const PointerEventData& p) {
        return std::find(_seen.begin(), _seen.end(), p.pointerId) == _seen.end();
    });
}

void EventSystem::OnEnable() {
    Enabled().push_back(this);
}

void EventSystem::OnDisable() {
    _pointers.clear();
    std::erase(Enabled(), this);
}

EventSystem::~EventSystem() {
    std::erase(Enabled(), this);
}

// Enabling appends, so when the first system is disabled the next one takes over, and a re-enabled
// system goes to the back.
EventSystem* EventSystem::current() {
    return Enabled().empty() ? nullptr : Enabled().front();
}

ENGINE_DECLARE(EventSystem) {
    DeclareComponent<EventSystem>("Engine.EventSystem")
        .Base<Behaviour>()
        .Property<&Behaviour::enabled, &Behaviour::SetEnabled>("enabled")
        .Authored()
        .Field<&EventSystem::pixelDragThreshold>("pixelDragThreshold")
        .Authored()
        .StaticProperty("current", [] { return EventSystem::current(); });
}

} // namespace Engine
