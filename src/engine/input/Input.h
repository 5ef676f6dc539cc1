#pragma once

#include "engine/input/InputFeed.h"
#include "engine/input/KeyCode.h"
#include "engine/math/Vector3.h"

namespace Engine {

// Keyboard and mouse state of the current frame; main thread only. Fed by the input feed, sampled by the
// frame loop once a frame.
class Input {
public:
    // Held.
    static bool GetKey(KeyCode key);
    // Went down this frame.
    static bool GetKeyDown(KeyCode key);
    // Went up this frame.
    static bool GetKeyUp(KeyCode key);
    // Any key or mouse button held / gone down this frame.
    static bool anyKey();
    static bool anyKeyDown();
    // Buttons 0 (left), 1 (right), 2 (middle) up to MOUSE_BUTTON_COUNT - 1; others throw std::out_of_range.
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    // Pixels from the bottom-left of the screen, z = 0.
    static Vector3 mousePosition();

    static InputFeed& feed();
    // Forgets all key and mouse state and everything queued in the feed.
    static void Reset();
    // The frame loop's input sampling: clears this frame's down and up keys, then applies every feed event
    // due at or before `frame`. Pause, focus and quit go to `events` (dropped with a warning when null).
    static void Sample(int frame, IApplicationEvents* events);

private:
    static void Apply(const InputEvent& event, IApplicationEvents* events);
};

} // namespace Engine
