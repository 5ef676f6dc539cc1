#pragma once

#include "engine/input/InputControlType.h"
#include "engine/input/KeyCode.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// Keys that must all be held at once.
class KeyCombo {
public:
    KeyCombo() = default;
    KeyCombo(std::initializer_list<KeyCode> keys);
    // Throws std::invalid_argument for None or a number that is no key; at most 8 keys.
    void AddKey(KeyCode key);
    const std::vector<KeyCode>& keys() const { return _keys; }
    bool IsPressed() const;

private:
    std::vector<KeyCode> _keys;
};

// The key of the input layer's own key numbering, 1 to LAYER_KEY_LAST: the keys in KeyCode order
// (Backspace is 1); mouse buttons are not keys there. KeyCode::None for a number with no key.
inline constexpr int LAYER_KEY_LAST = 110;
KeyCode KeyCodeFromLayerKey(int code);

// A named action, on while any of its bindings is.
class PlayerAction {
public:
    struct Binding {
        enum class Kind { Device, Mouse, Keys };
        Kind kind = Kind::Device;
        int code = 0;
        KeyCombo keys;
    };

    explicit PlayerAction(std::string name) : _name(std::move(name)) {}
    const std::string& name() const { return _name; }

    // Throw std::out_of_range naming the code unless it is 1 to DEVICE_CONTROL_LAST / MOUSE_CONTROL_LAST.
    void AddDefaultBinding(InputControlType control);
    void AddDefaultBindingControl(int code);
    void AddDefaultBinding(MouseControl control);
    // Throws std::invalid_argument for an empty combination.
    void AddDefaultBinding(const KeyCombo& keys);
    const std::vector<Binding>& bindings() const { return _bindings; }
    void ClearBindings() { _bindings.clear(); }

    // The strongest binding's value, 0 to 1.
    float Value() const { return _value; }
    bool IsPressed() const { return _value >= 0.5f; }
    bool WasPressed() const { return IsPressed() && !(_last >= 0.5f); }
    bool WasReleased() const { return !IsPressed() && _last >= 0.5f; }
    // The kind of the binding that last turned the action on.
    Binding::Kind lastInputType() const { return _lastKind; }

    void Update(bool enabled);

private:
    std::string _name;
    std::vector<Binding> _bindings;
    float _value = 0.0f, _last = 0.0f;
    Binding::Kind _lastKind = Binding::Kind::Device;
};

// A set of actions, updated at every input sampling while it lives and is enabled.
class PlayerActionSet {
public:
    PlayerActionSet();
    virtual ~PlayerActionSet();
    PlayerActionSet(const PlayerActionSet&) = delete;
    PlayerActionSet& operator=(const PlayerActionSet&) = delete;

    // Throws std::invalid_argument when the name is empty or taken in this set.
    PlayerAction& CreatePlayerAction(std::string name);
    // Null when there is none of that name.
    PlayerAction* GetPlayerActionByName(std::string_view name);
    const std::vector<std::unique_ptr<PlayerAction>>& Actions() const { return _actions; }
    bool Enabled = true;
    bool IsPressed() const;
    bool WasPressed() const;

    // Input sampling: every live set.
    static void UpdateAll();
    void Update();

private:
    std::vector<std::unique_ptr<PlayerAction>> _actions;
};

} // namespace Engine
