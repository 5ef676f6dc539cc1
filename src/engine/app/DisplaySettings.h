#pragma once

#include <string>
#include <vector>

namespace Engine {

enum class CursorLockMode { None = 0, Locked = 1, Confined = 2 };

// The pointer's state. Headless there is no pointer to draw: the state is kept for whoever reads it.
class Cursor {
public:
    Cursor() = delete;
    static bool visible();
    static void SetVisible(bool visible);
    static CursorLockMode lockState();
    // Throws std::invalid_argument for a value that is no mode.
    static void SetLockState(CursorLockMode mode);
    // Visible and unlocked.
    static void Reset();
};

// How long the screen stays on without input: Screen.sleepTimeout takes seconds or one of these.
struct SleepTimeout {
    static constexpr int NeverSleep = -1;
    static constexpr int SystemSetting = -2;
};

// The render quality levels and their settings. The levels are named "Very Low" to "Ultra"; each level
// carries its own defaults, which SetQualityLevel puts in force; the settings may then be changed one by one.
class QualitySettings {
public:
    QualitySettings() = delete;
    static const std::vector<std::string>& names();
    static int GetQualityLevel();
    // Throws std::invalid_argument naming the level outside 0 to names().size() - 1.
    static void SetQualityLevel(int index, bool applyExpensiveChanges = true);
    static void IncreaseLevel(bool applyExpensiveChanges = false);
    static void DecreaseLevel(bool applyExpensiveChanges = false);

    // Each setter throws std::invalid_argument naming the value it refuses.
    static int vSyncCount(); // 0 to 4
    static void SetVSyncCount(int value);
    static int antiAliasing(); // 0, 2, 4 or 8
    static void SetAntiAliasing(int value);
    static float shadowDistance(); // metres, not negative
    static void SetShadowDistance(float value);
    static int pixelLightCount(); // not negative
    static void SetPixelLightCount(int value);
    static float lodBias(); // positive
    static void SetLodBias(float value);
    static int masterTextureLimit(); // 0 (full size) to 3 (an eighth)
    static void SetMasterTextureLimit(int value);
    // Back to the default level ("High") and its settings.
    static void Reset();
};

} // namespace Engine
