#pragma once

#include "engine/core/Ref.h"
#include "engine/math/Vector2.h"

namespace Engine {

class GameObject;

// The numbers are the ones content and scripts use.
enum class EventTriggerType {
    PointerEnter = 0,
    PointerExit = 1,
    PointerDown = 2,
    PointerUp = 3,
    PointerClick = 4,
    Drag = 5,
    Drop = 6,
    Scroll = 7,
    UpdateSelected = 8,
    Select = 9,
    Deselect = 10,
    Move = 11,
    InitializePotentialDrag = 12,
    BeginDrag = 13,
    EndDrag = 14,
    Submit = 15,
    Cancel = 16,
};

enum class PointerButton { Left = 0, Right = 1, Middle = 2 };

// One pointer's state as the interface handlers see it. Positions in screen pixels from the bottom-left.
struct PointerEventData {
    int pointerId = -1; // touches: the finger id; the mouse: -1 - button
    Vector2 position;
    Vector2 delta;
    Vector2 pressPosition;
    PointerButton button = PointerButton::Left;
    int clickCount = 0;
    bool dragging = false;
    bool eligibleForClick = false;
    Ref<GameObject> pointerEnter;
    Ref<GameObject> pointerPress;
    Ref<GameObject> pointerDrag;
    bool used = false;
    void Use() { used = true; }
};

} // namespace Engine
