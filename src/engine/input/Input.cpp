/*
 * Turns queued input events into per-frame state that the static getters read. Sample drives it
 * once a frame: it clears last frame's edges, takes the due events from the feed, passes them
 * through Apply and ApplyTouch, then runs the touch controls and action sets. Keys, pointer and
 * touches live in one shared InputState, while stick and control values go to the active
 * InputDevice. Application events are handed to the caller's receiver instead of being stored. The
 * declarations at the end register these types and the feed under their script names.
 */
#include "engine/input/Input.h"
#include "engine/reflect/Declare.h"

#include "engine/core/Debug.h"
#include "engine/input/InputDevice.h"
#include "engine/input/PlayerActionSet.h"

#include <fmt/format.h>

#include <algorithm>
#include <bitset>
#include <stdexcept>

namespace Engine {

namespace {

// held lasts until a key-up event or a reset, while down and up describe a single sampling and are
// cleared at the start of the next.
struct InputState {
    std::bitset<KEY_CODE_LIMIT> held, down, up;
    Vector3 mouse, lastMouse;
    std::vector<InputEvent> due; // reused every frame
    std::vector<Touch> touches;
};

// Built on first use, so a caller does not depend on the initialisation order of globals.
InputState& State() {
    static InputState state;
    return state;
}

// Numbers outside the enumerators read as never pressed.
bool Test(const std::bitset<KEY_CODE_LIMIT>& set, KeyCode key) {
    // The bounds come before test(), which throws for a position outside the bitset. Key number 0
    // reads as not pressed too.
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
// Mouse buttons are key codes in the same bitsets, so anyKey and anyKeyDown count them as well.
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

float Input::GetAxis(std::string_view axisName) {
    const InputState& state = State();
    // Opposite directions cancel: LeftArrow together with D gives 0, and holding both keys of one
    // direction still gives 1.
    const auto keys = [](KeyCode negative, KeyCode negative2, KeyCode positive, KeyCode positive2) {
        const bool neg = GetKey(negative) || GetKey(negative2), pos = GetKey(positive) || GetKey(positive2);
        return (pos ? 1.0f : 0.0f) - (neg ? 1.0f : 0.0f);
    };
    // lastMouse is the position before this frame's events, so several moves in one frame add up:
    // from x = 400 to 430 gives 3.0.
    if (axisName == "Mouse X") return (state.mouse.x - state.lastMouse.x) * 0.1f;
    if (axisName == "Mouse Y") return (state.mouse.y - state.lastMouse.y) * 0.1f;
    if (axisName == "Horizontal")
        return keys(KeyCode::LeftArrow, KeyCode::A, KeyCode::RightArrow, KeyCode::D);
    if (axisName == "Vertical") return keys(KeyCode::DownArrow, KeyCode::S, KeyCode::UpArrow, KeyCode::W);
    if (axisName == "Mouse ScrollWheel") return 0.0f;
    // At most 64 characters of the name are quoted, which bounds the message whatever a script
    // passes.
    throw std::invalid_argument(fmt::format("Input.GetAxis: no axis named '{}'", axisName.substr(0, 64)));
}

int Input::touchCount() {
    return static_cast<int>(State().touches.size());
}

// The reference points into the shared vector, which the next Sample edits, so copy the touch to
// keep it longer.
const Touch& Input::GetTouch(int index) {
    const auto& touches = State().touches;
    if (index < 0 || index >= static_cast<int>(touches.size()))
        throw std::out_of_range(
            fmt::format("Input.GetTouch: index {} with {} touches", index, touches.size()));
    return touches[static_cast<std::size_t>(index)];
}

const std::vector<Touch>& Input::touches() {
    return State().touches;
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
    // Both positions are zeroed together, so the mouse axes read 0 after a reset rather than a
    // jump back to the origin.
    state.mouse = state.lastMouse = Vector3::zero;
    state.due.clear();
    state.touches.clear();
    InputDevice::ActiveDevice().Reset();
    feed().Clear();
}

// The order of the steps matters: old edges and positions are settled first, then events are
// applied, and the readers run last so that they see the whole frame's input.
void Input::Sample(int frame, IApplicationEvents* events) {
    InputState& state = State();
    state.down.reset();
    state.up.reset();
    // Must precede the events; afterwards it would copy the new position and the mouse axes would
    // read 0.
    state.lastMouse = state.mouse;
    // Fingers that ended last frame leave; the others stand still until an event moves them.
    std::erase_if(state.touches, [](const Touch& t) { return t.phase == TouchPhase::Ended; });
    for (Touch& t : state.touches) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = Vector2();
    }
    // Saves the device's present values as the previous ones, so it has to run before the feed
    // overwrites them.
    InputDevice::ActiveDevice().BeginFrame();
    feed().TakeDue(frame, state.due);
    for (const InputEvent& event : state.due)
        Apply(event, events);
    // clear() keeps the vector's capacity, so later frames can fill it without allocating again.
    state.due.clear();
    TouchControl::ProcessAll(state.touches);
    PlayerActionSet::UpdateAll();
}

// Keeps one entry per finger id and folds all of a frame's events for that finger into it, because
// readers see only the state after the last event.
void Input::ApplyTouch(const InputEvent& event) {
    auto& touches = State().touches;
    const auto it = std::find_if(touches.begin(), touches.end(),
                                 [&](const Touch& t) { return t.fingerId == event.index; });
    if (event.phase == TouchPhase::Began) {
        if (it != touches.end() && it->phase != TouchPhase::Ended) {
            // A finger already down: take it as a move.
            it->deltaPosition = it->deltaPosition + (event.position - it->position);
            it->position = event.position;
            // A finger that came down this frame keeps Began even if it also moved, otherwise
            // readers would miss the start of the touch.
            if (it->phase != TouchPhase::Began) it->phase = TouchPhase::Moved;
            return;
        }
        // The finger ended and came down again within one sampling: the ended entry gives way to a
        // new one at the end of the list.
        if (it != touches.end()) touches.erase(it);
        touches.push_back(Touch{event.index, event.position, Vector2(), TouchPhase::Began});
        return;
    }
    // An ended entry stays in the list until the next Sample, so it has to be treated like a
    // finger that is not there.
    if (it == touches.end() || it->phase == TouchPhase::Ended) {
        Debug::LogWarningFormat("input feed: finger {} is not down; its {} is ignored", event.index,
                                event.phase == TouchPhase::Moved ? "move" : "end");
        return;
    }
    // Adds to the delta before position is overwritten: moves from x = 10 to 14 and then to 20
    // leave a delta of 10.
    it->deltaPosition = it->deltaPosition + (event.position - it->position);
    it->position = event.position;
    // An end replaces even Began, so a touch that starts and ends in one sampling reads Ended.
    if (event.phase == TouchPhase::Ended)
        it->phase = TouchPhase::Ended;
    else if (it->phase != TouchPhase::Began)
        it->phase = TouchPhase::Moved;
}

void Input::Apply(const InputEvent& event, IApplicationEvents* events) {
    InputState& state = State();
    const auto bit = static_cast<std::size_t>(event.key);
    switch (event.kind) {
    case InputEvent::Kind::KeyDown:
    case InputEvent::Kind::KeyPress:
        // A key already held does not go down again.
        if (!state.held.test(bit)) {
            // held and down are set together only on a real transition, so repeated key-down
            // events give a single GetKeyDown.
            state.held.set(bit);
            state.down.set(bit);
        }
        // The release is queued for the next frame, so the key reads as held for this one. It goes
        // into the feed rather than the list Sample is walking, and is queued even if the key was
        // already down.
        if (event.kind == InputEvent::Kind::KeyPress) feed().KeyUp(event.key, InputFeed::NEXT_FRAME);
        return;
    case InputEvent::Kind::KeyUp:
        // A release without a hold sets no edge. A down and an up in the same frame leave both
        // edges set and held clear.
        if (state.held.test(bit)) {
            state.held.reset(bit);
            state.up.set(bit);
        }
        return;
    case InputEvent::Kind::MouseMove:
        state.mouse = Vector3(event.position.x, event.position.y, 0.0f);
        return;
    // Index 0 is the left stick and any other index the right one; SetValue limits both axes.
    case InputEvent::Kind::Stick: {
        InputDevice& device = InputDevice::ActiveDevice();
        (event.index == 0 ? device.LeftStick() : device.RightStick()).SetValue(event.position);
        return;
    }
    case InputEvent::Kind::Touch:
        ApplyTouch(event);
        return;
    case InputEvent::Kind::Control:
        InputDevice::ActiveDevice().SetControlValue(event.index, event.value);
        return;
    case InputEvent::Kind::Pause:
    case InputEvent::Kind::Focus:
    case InputEvent::Kind::Quit:
        break;
    }
    // Only pause, focus and quit get this far, since the other kinds have returned, so a null
    // receiver does not affect keys, touches or sticks.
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

namespace R = Reflect;

ENGINE_DECLARE(TouchPhase) {
    R::Enum<TouchPhase>("Engine.TouchPhase")
        .Value("Began", TouchPhase::Began)
        .Value("Moved", TouchPhase::Moved)
        .Value("Stationary", TouchPhase::Stationary)
        .Value("Ended", TouchPhase::Ended)
        .Value("Canceled", TouchPhase::Canceled);
}

ENGINE_DECLARE(Touch) {
    R::Value<Touch>("Engine.Touch")
        .Constructor<>()
        .Field<&Touch::fingerId>("fingerId")
        .Field<&Touch::position>("position")
        .Field<&Touch::deltaPosition>("deltaPosition")
        .Field<&Touch::phase>("phase");
}

// GetAxisRaw forwards to GetAxis, so both names give scripts the same numbers. The touches vector
// is not registered; scripts walk it with touchCount and GetTouch.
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
        .StaticProperty<&Input::mousePosition>("mousePosition")
        .Static<&Input::GetAxis>("GetAxis", {"axisName"})
        .Static<&Input::GetAxisRaw>("GetAxisRaw", {"axisName"})
        .StaticProperty<&Input::touchCount>("touchCount")
        .Static<&Input::GetTouch>("GetTouch", {"index"});
}

// The input feed for scripts: events for a frame (-1, the default, is the next sampled frame).
struct InputFeedApi {};

// A lambda passed as a callable does not carry the feed's default arguments, so the forms without
// a frame are registered as separate overloads that call the feed with its own default.
ENGINE_DECLARE(InputFeedApi) {
    R::Static<InputFeedApi>("Engine.InputFeed")
        .Static("KeyDown", [](KeyCode key, int frame) { Input::feed().KeyDown(key, frame); })
        .Static("KeyDown", [](KeyCode key) { Input::feed().KeyDown(key); })
        .Static("KeyUp", [](KeyCode key, int frame) { Input::feed().KeyUp(key, frame); })
        .Static("KeyUp", [](KeyCode key) { Input::feed().KeyUp(key); })
        .Static("Press", [](KeyCode key, int frame) { Input::feed().Press(key, frame); })
        .Static("Press", [](KeyCode key) { Input::feed().Press(key); })
        .Static("MouseButton",
                [](int button, bool down, int frame) { Input::feed().MouseButton(button, down, frame); })
        .Static("MoveMouse",
                [](float x, float y, int frame) { Input::feed().MoveMouse(Vector2(x, y), frame); })
        .Static("SetStick", [](int stick, float x, float y,
                               int frame) { Input::feed().SetStick(stick, Vector2(x, y), frame); })
        .Static("SetStick", [](int stick, float x, float y) { Input::feed().SetStick(stick, Vector2(x, y)); })
        .Static("Touch", [](int finger, TouchPhase phase, float x, float y,
                            int frame) { Input::feed().Touch(finger, phase, Vector2(x, y), frame); })
        .Static("Touch", [](int finger, TouchPhase phase, float x,
                            float y) { Input::feed().Touch(finger, phase, Vector2(x, y)); })
        .Static("SetControl",
                [](int code, float value, int frame) { Input::feed().SetControl(code, value, frame); })
        .Static("LoadFile", [](std::string_view path) { Input::feed().LoadFile(std::string(path)); })
        .StaticProperty("pending", [] { return Input::feed().pending(); });
}

} // namespace Engine
