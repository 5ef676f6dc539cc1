#pragma once

#include "engine/scene/Behaviour.h"
#include "engine/ui/EventData.h"

#include <vector>

namespace Engine {

class GameObject;
class Graphic;
class Transform;

// Turns the mouse's left button and the touches into pointer events on the interface: the topmost
// raycast-target graphic under the pointer (highest canvas sorting order, then last in drawing order) is
// hit; enter and exit follow the hover, down and up go to the handler above the hit object, a click when
// the pointer comes up over the object it went down on, and drags once it moved dragThreshold pixels.
class EventSystem : public Behaviour {
public:
    EventSystem() = default;
    ~EventSystem() override;
    // The first enabled one, or null.
    static EventSystem* current();
    int pixelDragThreshold = 10;
    // The object hit at a screen point, or null.
    static GameObject* RaycastTop(const Vector2& screenPoint);
    // Whether `a` draws over `b`: a higher canvas sorting order, else later in the hierarchy (a later
    // sibling, or a descendant of the other).
    static bool DrawsAfter(const Transform& a, const Transform& b);
    // The hover, press and drag of one pointer, for code that drives pointers itself.
    void ProcessPointer(PointerEventData& data, bool pressedThisFrame, bool releasedThisFrame);
    const std::vector<PointerEventData>& pointers() const { return _pointers; }

    void Update() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    PointerEventData& Pointer(int id, const Vector2& position);
    std::vector<PointerEventData> _pointers;
    std::vector<int> _seen;
};

} // namespace Engine
