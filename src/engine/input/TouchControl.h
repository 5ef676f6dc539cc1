#pragma once

#include "engine/input/InputFeed.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/scene/Behaviour.h"

#include <vector>

namespace Engine {

class TwoAxisInputControl;

// A finger on the screen this frame. Positions in pixels from the bottom-left.
struct Touch {
    int fingerId = 0;
    Vector2 position;
    Vector2 deltaPosition;
    TouchPhase phase = TouchPhase::Began;
};

enum class TouchUnitType { Pixels, Percent };
enum class TouchControlTarget { None, LeftStick, RightStick };

// An on-screen control that captures a finger that begins inside its active area and turns it into a
// stick value of the active device. Enabled controls in active objects take part; each finger belongs to
// at most one control. Processed at the frame's input sampling.
class TouchControl : public Behaviour {
public:
    TouchControl() = default;
    ~TouchControl() override;

    // In `areaUnitType`: pixels, or percent of the screen size.
    Rect activeArea{0.0f, 0.0f, 50.0f, 50.0f};
    TouchUnitType areaUnitType = TouchUnitType::Percent;
    TouchControlTarget target = TouchControlTarget::LeftStick;
    // The area in pixels for the current screen size.
    Rect ActiveAreaPixels() const;
    // The finger it holds, or -1.
    int capturedFinger() const { return _finger; }

    void OnEnable() override;
    void OnDisable() override;

    // Input sampling: every enabled control against this frame's touches.
    static void ProcessAll(const std::vector<Touch>& touches);

protected:
    virtual void Begin(const Touch& touch) = 0;
    // Returns the stick value for this frame.
    virtual Vector2 Move(const Touch& touch) = 0;
    TwoAxisInputControl* Stick() const;

private:
    void Process(const std::vector<Touch>& touches);
    void Release();
    int _finger = -1;
};

// A virtual stick: the finger's offset from where it came down, over knobRange pixels, at most 1 long.
// With dragging on, the origin follows a finger that moves beyond the range; off, it stays put.
class TouchStickControl : public TouchControl {
public:
    float knobRange = 50.0f;
    bool allowDragging = true;
    Vector2 origin() const { return _origin; }

protected:
    void Begin(const Touch& touch) override { _origin = touch.position; }
    Vector2 Move(const Touch& touch) override;

private:
    Vector2 _origin;
};

// A drag area: the finger's movement this frame times `scale` per pixel, each axis clamped to [-1, 1].
class TouchTrackControl : public TouchControl {
public:
    TouchTrackControl() { target = TouchControlTarget::RightStick; }
    float scale = 0.02f;

protected:
    void Begin(const Touch&) override {}
    Vector2 Move(const Touch& touch) override;
};

// Feeds the touch controls; while an enabled manager has controlsEnabled off, no control takes touches.
class TouchManager : public Behaviour {
public:
    ~TouchManager() override;
    bool controlsEnabled = true;
    void OnEnable() override;
    void OnDisable() override;
    // True unless an enabled manager has its controls switched off.
    static bool ControlsEnabled();
};

// The input layer's manager component: on focus loss it lets go of everything held, so no stick or control
// stays stuck while the application is in the background.
class InputLayerManager : public Behaviour {
public:
    bool resetOnFocusLost = true;
    void OnApplicationFocus(bool hasFocus) override;
};

} // namespace Engine
