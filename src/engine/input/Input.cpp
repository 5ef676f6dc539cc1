#include "engine/input/Input.h"

#include "engine/core/Debug.h"

#include <bitset>

namespace Engine {

namespace {

struct InputState {
    std::bitset<KEY_CODE_LIMIT> held, down, up;
    Vector3 mouse;
    std::vector<InputEvent> due; // reused every frame
};

InputState& State() {
    static InputState state;
    return state;
}

// Numbers outside the enumerators read as never pressed.
bool Test(const std::bitset<KEY_CODE_LIMIT>& set, KeyCode key) {
    const int number = static_cast<int>(key);
    return number > 0 && number < KEY_CODE_LIMIT && set.test(static_cast<std::size_t>(number));
}

std::string_view KindName(InputEvent::Kind kind) {
    switch (kind) {
    case InputEvent::Kind::Pause:
        return "pause";
    case InputEvent::Kind::Focus:
        return "focus";
    case InputEvent::Kind::Quit:
        return "quit";
    default:
        return "input";
    }
}

} // namespace

bool Input::GetKey(KeyCode key) {
    return Test(State().held, key);
}
bool Input::GetKeyDown(KeyCode key) {
    return Test(State().down, key);
}
bool Input::GetKeyUp(KeyCode key) {
    return Test(State().up, key);
}
bool Input::anyKey() {
    return State().held.any();
}
bool Input::anyKeyDown() {
    return State().down.any();
}
bool Input::GetMouseButton(int button) {
    return GetKey(MouseButtonKey(button));
}
bool Input::GetMouseButtonDown(int button) {
    return GetKeyDown(MouseButtonKey(button));
}
bool Input::GetMouseButtonUp(int button) {
    return GetKeyUp(MouseButtonKey(button));
}
Vector3 Input::mousePosition() {
    return State().mouse;
}

InputFeed& Input::feed() {
    static InputFeed feed;
    return feed;
}

void Input::Reset() {
    InputState& state = State();
    state.held.reset();
    state.down.reset();
    state.up.reset();
    state.mouse = Vector3::zero;
    state.due.clear();
    feed().Clear();
}

void Input::Sample(int frame, IApplicationEvents* events) {
    InputState& state = State();
    state.down.reset();
    state.up.reset();
    feed().TakeDue(frame, state.due);
    for (const InputEvent& event : state.due)
        Apply(event, events);
    state.due.clear();
}

void Input::Apply(const InputEvent& event, IApplicationEvents* events) {
    InputState& state = State();
    const auto bit = static_cast<std::size_t>(event.key);
    switch (event.kind) {
    case InputEvent::Kind::KeyDown:
    case InputEvent::Kind::KeyPress:
        // A key already held does not go down again.
        if (!state.held.test(bit)) {
            state.held.set(bit);
            state.down.set(bit);
        }
        if (event.kind == InputEvent::Kind::KeyPress) feed().KeyUp(event.key, InputFeed::NEXT_FRAME);
        return;
    case InputEvent::Kind::KeyUp:
        if (state.held.test(bit)) {
            state.held.reset(bit);
            state.up.set(bit);
        }
        return;
    case InputEvent::Kind::MouseMove:
        state.mouse = Vector3(event.position.x, event.position.y, 0.0f);
        return;
    case InputEvent::Kind::Pause:
    case InputEvent::Kind::Focus:
    case InputEvent::Kind::Quit:
        break;
    }
    if (!events) {
        Debug::LogWarningFormat("input feed: {} event dropped, nothing receives application events",
                                KindName(event.kind));
        return;
    }
    if (event.kind == InputEvent::Kind::Pause)
        events->OnPause(event.flag);
    else if (event.kind == InputEvent::Kind::Focus)
        events->OnFocus(event.flag);
    else
        events->OnQuitRequested(event.exitCode);
}

} // namespace Engine

#include "engine/reflect/Declare.h"

namespace Engine {
namespace R = Reflect;

ENGINE_DECLARE(Input) {
    R::Static<Input>("Engine.Input")
        .Static<&Input::GetKey>("GetKey", {"key"})
        .Static<&Input::GetKeyDown>("GetKeyDown", {"key"})
        .Static<&Input::GetKeyUp>("GetKeyUp", {"key"})
        .StaticProperty<&Input::anyKey>("anyKey")
        .StaticProperty<&Input::anyKeyDown>("anyKeyDown")
        .Static<&Input::GetMouseButton>("GetMouseButton", {"button"})
        .Static<&Input::GetMouseButtonDown>("GetMouseButtonDown", {"button"})
        .Static<&Input::GetMouseButtonUp>("GetMouseButtonUp", {"button"})
        .StaticProperty<&Input::mousePosition>("mousePosition");
}

} // namespace Engine
