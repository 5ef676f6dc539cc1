/*
 * Places a capture point's marker on the screen. Init has to come first: it looks up the child
 * images and the label and stores the id, the world point and the margin. LateUpdate then works
 * from those stored values alone, projecting the point through the main camera and moving this
 * object there. The colour and fill setters touch only the looked-up elements, so they are
 * independent of the placement.
 */
#include "ui/CapturePointUI.h"

#include "engine/app/Screen.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Graphic.h"

#include <string>

namespace Game {

namespace {

// A missing child gives null instead of a call through a null pointer, so Init can go on without
// it.
template <class T> T* ChildComponent(Engine::Transform* parent, std::string_view name) {
    Engine::Transform* child = parent->Find(name);
    return child ? child->GetComponent<T>() : nullptr;
}

// Keeps v at least `side` inside [0, extent].
float ClampInside(float v, float side, float extent) {
    // With a side of 50 and an extent of 1920, -30 becomes 50, 1900 becomes 1870 and 700 stays as
    // it is.
    if (v < side) return side;
    if (v + side > extent) return extent - side;
    return v;
}

} // namespace

void CapturePointUI::Init(std::int32_t captruePointId, Engine::Transform* point, Engine::Transform* uiRoot,
                          float side) {
    this->captruePointId = captruePointId;
    Engine::Transform* own = transform();
    circle1Image = ChildComponent<Engine::Image>(own, "Circle1");
    circle2Image = ChildComponent<Engine::Image>(own, "Circle2");
    nameText = ChildComponent<Engine::Text>(own, "Text");
    // Reads the stored id and nameText, so both must be set before this call.
    SetNameTextFromCaptureId(captruePointId);
    rectTrans = GetComponent<Engine::RectTransform>();
    this->point = point;
    root = uiRoot ? uiRoot->GetComponent<Engine::RectTransform>() : nullptr;
    this->side = side;
}

void CapturePointUI::SetNameTextFromCaptureId(std::int32_t /*capturePointId*/) {
    Engine::Text* label = nameText.get();
    if (!label) return;
    static const std::string names[] = {"A", "B", "C"};
    // The index stays within 0 to 2 whatever the id, so the lookup cannot run past the array; the
    // unset id 0 also reads names[2].
    label->text = names[captruePointId == 1 ? 0 : captruePointId == 2 ? 1 : 2];
}

void CapturePointUI::SetCircle1Color(const Engine::Color& color) {
    if (Engine::Image* image = circle1Image.get()) image->color = color;
}

void CapturePointUI::SetCircle2Color(const Engine::Color& color) {
    if (Engine::Image* image = circle2Image.get()) image->color = color;
}

void CapturePointUI::SetNameTextColor(const Engine::Color& color) {
    if (Engine::Text* label = nameText.get()) label->color = color;
}

void CapturePointUI::SetCircle1Fill(float fillRate) {
    if (Engine::Image* image = circle1Image.get()) image->SetFillAmount(fillRate);
}

void CapturePointUI::SetCircle2Fill(float fillRate) {
    if (Engine::Image* image = circle2Image.get()) image->SetFillAmount(fillRate);
}

void CapturePointUI::LateUpdate() {
    Engine::Camera* camera = Engine::Camera::main();
    Engine::Transform* target = point.get();
    // Returning here leaves the marker at its last position; it is not hidden.
    if (captruePointId == 0 || !camera || !target) return;
    Engine::Vector3 p = camera->WorldToScreenPoint(target->position());
    if (p.z < 0.0f) {
        // Behind the camera the projection comes out mirrored through the screen's centre: turn it
        // back there, so the marker sits on the side the point lies on. Negating the pixel coordinates
        // themselves would send nearly every such point into the bottom-left corner.
        p.x = static_cast<float>(Engine::Screen::width()) - p.x;
        // On a 1920 by 1080 screen a projection of (1500, 200) becomes (420, 880).
        p.y = static_cast<float>(Engine::Screen::height()) - p.y;
    }
    // Clamping follows the mirroring, so a turned-back point is held inside the margin too. Only x
    // and y are limited; z keeps the projected depth, negative behind the camera.
    p.x = ClampInside(p.x, side, static_cast<float>(Engine::Screen::width()));
    p.y = ClampInside(p.y, side, static_cast<float>(Engine::Screen::height()));
    screenPosition = p;
    transform()->SetPosition(p);
}

} // namespace Game
