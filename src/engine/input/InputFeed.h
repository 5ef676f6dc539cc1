#pragma once

#include "engine/input/KeyCode.h"
#include "engine/math/Vector2.h"

#include <cstdint>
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

struct InputEvent {
    enum class Kind { KeyDown, KeyUp, KeyPress, MouseMove, Pause, Focus, Quit };
    Kind kind = Kind::KeyDown;
    // The frame it is due at; NEXT_FRAME for the next sampled frame.
    int frame = -1;
    KeyCode key = KeyCode::None;
    Vector2 position;
    bool flag = false;
    int exitCode = 0;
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
    void Push(InputEvent event);

    // A recorded input file, one event a line:
    //   <frame> key <KeyName> down|up|press   <frame> mouse <button> down|up   <frame> move <x> <y>
    //   <frame> pause true|false   <frame> focus true|false   <frame> quit <code>
    // '#' starts a comment. Nothing is queued when a line is bad; the error (std::runtime_error) names the
    // source and line: "input.txt:3: unknown key 'Foo'".
    void LoadFile(const std::string& path);
    void LoadText(std::string_view text, std::string_view sourceName);

    int pending() const;
    void Clear();

private:
    friend class Input;
    // Moves the events due at `frame` into `out` (cleared first), in the order they apply.
    void TakeDue(int frame, std::vector<InputEvent>& out);

    struct Queued {
        InputEvent event;
        std::uint64_t sequence;
    };
    mutable std::mutex _mutex;
    std::vector<Queued> _queue;
    std::uint64_t _nextSequence = 0;
};

} // namespace Engine
