/*
 * Turns key, mouse and device readings into named actions that are on or off. Each set enters a
 * process-wide list when constructed, and one sampling pass walks that list and updates the
 * actions of each set in turn. An action keeps its value from the previous sampling beside the new
 * one, and presses and releases are found by comparing the two. Updating a set twice within one
 * frame would therefore swallow the press or release that the first update found.
 */
#include "engine/input/PlayerActionSet.h"
#include "engine/input/Input.h"
#include "engine/input/InputDevice.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace Engine {

namespace {

// Holds plain pointers and owns nothing. The list is created on first use, inside a set's
// constructor, so it also outlives sets that have static storage.
std::vector<PlayerActionSet*>& Sets() {
    static std::vector<PlayerActionSet*> sets;
    return sets;
}

// The order of the key list matters here: KeyCodeFromLayerKey uses a key's position in this array
// as its number.
#define ENGINE_LAYER_KEY_ENTRY(name, number) KeyCode::name,
constexpr KeyCode ALL_KEYS[] = {ENGINE_KEY_CODES(ENGINE_LAYER_KEY_ENTRY)};
#undef ENGINE_LAYER_KEY_ENTRY

// Each direction of an axis is its own control, and movement the other way reads as 0. With "Mouse
// X" at -0.4, NegativeX gives 0.4 and PositiveX gives 0; movement beyond 1 is cut to 1.
float MouseValue(int code) {
    switch (static_cast<MouseControl>(code)) {
    case MouseControl::LeftButton:
        return Input::GetMouseButton(0) ? 1.0f : 0.0f;
    case MouseControl::RightButton:
        return Input::GetMouseButton(1) ? 1.0f : 0.0f;
    case MouseControl::MiddleButton:
        return Input::GetMouseButton(2) ? 1.0f : 0.0f;
    case MouseControl::NegativeX:
        return std::clamp(-Input::GetAxis("Mouse X"), 0.0f, 1.0f);
    case MouseControl::PositiveX:
        return std::clamp(Input::GetAxis("Mouse X"), 0.0f, 1.0f);
    case MouseControl::NegativeY:
        return std::clamp(-Input::GetAxis("Mouse Y"), 0.0f, 1.0f);
    case MouseControl::PositiveY:
        return std::clamp(Input::GetAxis("Mouse Y"), 0.0f, 1.0f);
    case MouseControl::PositiveScrollWheel:
    case MouseControl::NegativeScrollWheel:
        return 0.0f; // the headless mouse has no wheel
    default:
        // Button4 and up are mouse buttons 3 to 8; the engine knows buttons up to MOUSE_BUTTON_COUNT - 1.
        if (const int button = code - static_cast<int>(MouseControl::Button4) + 3;
            button < MOUSE_BUTTON_COUNT)
            return Input::GetMouseButton(button) ? 1.0f : 0.0f;
        return 0.0f;
    }
}

} // namespace

KeyCode KeyCodeFromLayerKey(int code) {
    // Skip None (first) and the mouse buttons (last).
    constexpr int keys = static_cast<int>(std::size(ALL_KEYS)) - 1 - MOUSE_BUTTON_COUNT;
    // Index 0 holds None, so a valid code is used as the index without an offset.
    if (code < 1 || code > keys) return KeyCode::None;
    return ALL_KEYS[code];
}

KeyCombo::KeyCombo(std::initializer_list<KeyCode> keys) {
    for (KeyCode key : keys)
        AddKey(key);
}

void KeyCombo::AddKey(KeyCode key) {
    const int number = static_cast<int>(key);
    if (key == KeyCode::None || number < 0 || number >= KEY_CODE_LIMIT || KeyCodeName(key).empty())
        throw std::invalid_argument(fmt::format("KeyCombo: {} is not a key", number));
    // This check precedes the duplicate test, so once eight keys are stored even a repeated key
    // throws.
    if (_keys.size() >= 8) throw std::invalid_argument("KeyCombo: at most 8 keys");
    if (std::find(_keys.begin(), _keys.end(), key) == _keys.end()) _keys.push_back(key);
}

bool KeyCombo::IsPressed() const {
    // Without this test the loop below would find no key missing, and an empty combination would
    // count as held.
    if (_keys.empty()) return false;
    for (KeyCode key : _keys)
        if (!Input::GetKey(key)) return false;
    return true;
}

void PlayerAction::AddDefaultBinding(InputControlType control) {
    AddDefaultBindingControl(static_cast<int>(control));
}

void PlayerAction::AddDefaultBindingControl(int code) {
    if (code < 1 || code > DEVICE_CONTROL_LAST)
        throw std::out_of_range(fmt::format("action '{}': control code must be 1 to {}, got {}", _name,
                                            DEVICE_CONTROL_LAST, code));
    _bindings.push_back(Binding{Binding::Kind::Device, code, {}});
}

void PlayerAction::AddDefaultBinding(MouseControl control) {
    const int code = static_cast<int>(control);
    if (code < 1 || code > MOUSE_CONTROL_LAST)
        throw std::out_of_range(fmt::format("action '{}': mouse control must be 1 to {}, got {}", _name,
                                            MOUSE_CONTROL_LAST, code));
    _bindings.push_back(Binding{Binding::Kind::Mouse, code, {}});
}

void PlayerAction::AddDefaultBinding(const KeyCombo& keys) {
    if (keys.keys().empty())
        throw std::invalid_argument(fmt::format("action '{}': empty key combination", _name));
    _bindings.push_back(Binding{Binding::Kind::Keys, 0, keys});
}

// The old value is saved before the reset. A disabled action drops to 0 rather than freezing: if
// it was at 1, it reports WasReleased for one sampling and then stays off.
void PlayerAction::Update(bool enabled) {
    _last = _value;
    _value = 0.0f;
    if (!enabled) return;
    InputDevice& device = InputDevice::ActiveDevice();
    for (const Binding& b : _bindings) {
        float v = 0.0f;
        switch (b.kind) {
        case Binding::Kind::Device:
            v = device.ControlValue(b.code);
            break;
        case Binding::Kind::Mouse:
            v = MouseValue(b.code);
            break;
        case Binding::Kind::Keys:
            v = b.keys.IsPressed() ? 1.0f : 0.0f;
            break;
        }
        // On equal values the earlier binding wins. A device at 0.6 followed by a key at 1 leaves
        // the value 1 and the kind Keys, while readings below 0.5 raise the value but leave the
        // remembered kind alone.
        if (v > _value) {
            _value = v;
            if (v >= 0.5f) _lastKind = b.kind;
        }
    }
}

PlayerActionSet::PlayerActionSet() {
    Sets().push_back(this);
}

PlayerActionSet::~PlayerActionSet() {
    // UpdateAll would otherwise call through a dangling pointer.
    std::erase(Sets(), this);
}

PlayerAction& PlayerActionSet::CreatePlayerAction(std::string name) {
    if (name.empty()) throw std::invalid_argument("PlayerActionSet: action name is empty");
    if (GetPlayerActionByName(name))
        throw std::invalid_argument(
            fmt::format("PlayerActionSet: an action named '{}' exists already", name));
    // Actions are allocated one by one, so the returned reference stays valid when the vector
    // grows.
    _actions.push_back(std::make_unique<PlayerAction>(std::move(name)));
    return *_actions.back();
}

PlayerAction* PlayerActionSet::GetPlayerActionByName(std::string_view name) {
    for (const auto& a : _actions)
        if (a->name() == name) return a.get();
    return nullptr;
}

bool PlayerActionSet::IsPressed() const {
    return std::any_of(_actions.begin(), _actions.end(), [](const auto& a) { return a->IsPressed(); });
}

// Looks at each action by itself, so a new press counts even while another action of the set is
// held.
bool PlayerActionSet::WasPressed() const {
    return std::any_of(_actions.begin(), _actions.end(), [](const auto& a) { return a->WasPressed(); });
}

void PlayerActionSet::Update() {
    for (const auto& a : _actions)
        a->Update(Enabled);
}

void PlayerActionSet::UpdateAll() {
    // Updating must not create or destroy a set, because that would change the list during the
    // walk.
    for (PlayerActionSet* set : Sets())
        set->Update();
}

} // namespace Engine
