#pragma once

#include "engine/input/InputControlType.h"
#include "engine/input/KeyCode.h"
#include "engine/math/Vector2.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// Application notifications a feed can raise; the frame loop implements it.
class IApplicationEvents {
public:
    virtual ~IApplicationEvents() = default;
    virtual void OnPause(bool paused) = 0;
    virtual void OnFocus(bool focused) = 0;
    virtual void OnQuitRequested(int exitCode) = 0;
};

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct InputEvent {
    enum class Kind { KeyDown, KeyUp, KeyPress, MouseMove, Pause, Focus, Quit, Stick, Touch, Control };
    Kind kind = Kind::KeyDown;
    // The frame it is due at; NEXT_FRAME for the next sampled frame.
    int frame = -1;
    KeyCode key = KeyCode::None;
    // Mouse and touch positions in pixels; stick values.
    Vector2 position;
    bool flag = false;
    int exitCode = 0;
    // Stick: 0 left, 1 right. Touch: the finger id. Control: the device control code.
    int index = 0;
    // Touch: Began, Moved or Ended (Canceled reads as Ended).
    TouchPhase phase = TouchPhase::Began;
    // Control: its value (0 up, 1 fully down).
    float value = 0.0f;
};

// The headless input source: events queued for a frame, applied by Input::Sample in frame order (ties in
// the order they were queued). Thread-safe; Input::feed() is the process's one.
class InputFeed {
public:
    static constexpr int NEXT_FRAME = -1;

    // Each throws std::invalid_argument for a frame below -1; keys must not be None.
    void KeyDown(KeyCode key, int frame = NEXT_FRAME);
    void KeyUp(KeyCode key, int frame = NEXT_FRAME);
    // Down at `frame`, up at the next sampled frame after that.
    void Press(KeyCode key, int frame = NEXT_FRAME);
    // Throws std::out_of_range unless 0 <= button < MOUSE_BUTTON_COUNT.
    void MouseButton(int button, bool down, int frame = NEXT_FRAME);
    // Pixels from the bottom-left of the screen.
    void MoveMouse(Vector2 position, int frame = NEXT_FRAME);
    void Pause(bool paused, int frame = NEXT_FRAME);
    void Focus(bool focused, int frame = NEXT_FRAME);
    void Quit(int exitCode, int frame = NEXT_FRAME);
    // The active device's left (0) or right (1) stick takes this value until the next one; each axis is
    // clamped to [-1, 1]. Throws std::out_of_range for another stick.
    void SetStick(int stick, Vector2 value, int frame = NEXT_FRAME);
    // A finger on the screen: Began, then Moved, then Ended. Throws std::invalid_argument for a negative id
    // or the Stationary phase (which the input layer works out itself).
    void Touch(int fingerId, TouchPhase phase, Vector2 position, int frame = NEXT_FRAME);
    // A control of the active device by its code (1 to 519) takes a value. Throws std::out_of_range for
    // another code.
    void SetControl(int code, float value, int frame = NEXT_FRAME);
    void Push(InputEvent event);

    // A recorded input file, one event a line:
    //   <frame> key <KeyName> down|up|press   <frame> mouse <button> down|up   <frame> move <x> <y>
    //   <frame> pause true|false   <frame> focus true|false   <frame> quit <code>
    //   <frame> stick left|right <x> <y>   <frame> touch <id> begin|move|end <x> <y>
    //   <frame> control <code> <value>
    // '#' starts a comment. Nothing is queued when a line is bad; the error (std::runtime_error) names the
    // source and line and quotes at most a short prefix of the bad word: "input.txt:3: unknown key 'Foo'".
    void LoadFile(const std::string& path);
    void LoadText(std::string_view text, std::string_view sourceName);

    int pending() const;
    void Clear();

private:
    friend class Input;
    // Moves the events due at `frame` into `out` (cleared first), in the order they apply. Costs in
    // proportion to the events taken, not to those still pending.
    void TakeDue(int frame, std::vector<InputEvent>& out);

    struct Queued {
        InputEvent event;
        std::uint64_t sequence;
    };
    void Enqueue(const InputEvent& event);
    mutable std::mutex _mutex;
    // Events for a given frame, sorted by (frame, sequence); recordings arrive in order, so they append.
    std::deque<Queued> _timed;
    // Events for the next sampled frame, in sequence order.
    std::vector<Queued> _next;
    std::vector<Queued> _merge; // scratch for out-of-order batches
    std::uint64_t _nextSequence = 0;
};

} // namespace Engine
