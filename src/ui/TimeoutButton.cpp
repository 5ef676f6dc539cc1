#include "ui/TimeoutButton.h"

#include "engine/core/Ref.h"
#include "engine/loop/Time.h"

namespace Game {

void TimeoutButton::RegisterClick() {
    // A listener before this one may destroy the button.
    _clickListener = onClick.AddListener([self = Engine::Ref<TimeoutButton>(this)] {
        if (TimeoutButton* button = self.get()) button->OnClick();
    });
}

void TimeoutButton::Awake() {
    if (_clickListener == 0) RegisterClick();
}

void TimeoutButton::CopyUnauthored(const Engine::Component& original, const Engine::ObjectRemap& remap) {
    Button::CopyUnauthored(original, remap);
    // The copied listeners include the original's own handler, which would lock the original.
    onClick.RemoveListener(static_cast<const TimeoutButton&>(original)._clickListener);
    RegisterClick();
}

void TimeoutButton::OnClick() {
    isClick = true;
    interactable = false;
    clickTime = Engine::Time::realtimeSinceStartup();
}

void TimeoutButton::ResetButton() {
    isClick = false;
    interactable = true;
    clickTime = 0.0f;
}

void TimeoutButton::Update() {
    if (isClick && Engine::Time::realtimeSinceStartup() - clickTime >= timeout) ResetButton();
}

} // namespace Game
