#pragma once

#include "engine/input/InputFeed.h"
#include "engine/input/KeyCode.h"
#include "engine/input/TouchControl.h"
#include "engine/math/Vector3.h"

#include <string_view>
#include <vector>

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
    // "Mouse X" / "Mouse Y": the pointer's movement this frame, 0.1 per pixel; "Horizontal" / "Vertical":
    // -1, 0 or 1 from the arrow keys and A/D, S/W; "Mouse ScrollWheel": 0. Throws std::invalid_argument
    // naming any other axis.
    static float GetAxis(std::string_view axisName);
    static float GetAxisRaw(std::string_view axisName) { return GetAxis(axisName); }

    // Fingers on the screen this frame, in the order they came down; one that ended stays for the frame
    // it ended in (phase Ended).
    static int touchCount();
    // Throws std::out_of_range unless 0 <= index < touchCount.
    static const Touch& GetTouch(int index);
    static const std::vector<Touch>& touches();

    static InputFeed& feed();
    // Forgets all key and mouse state and everything queued in the feed.
    static void Reset();
    // The frame loop's input sampling: clears this frame's down and up keys, then applies every feed event
    // due at or before `frame`, then lets the touch controls and the action sets read the result. Pause,
    // focus and quit go to `events` (dropped with a warning when null).
    static void Sample(int frame, IApplicationEvents* events);

private:
    static void Apply(const InputEvent& event, IApplicationEvents* events);
    static void ApplyTouch(const InputEvent& event);
};

} // namespace Engine
