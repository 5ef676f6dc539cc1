#pragma once

#include <string_view>
#include <utility>

namespace Engine {

// The headless screen: a size in pixels and a density. Default 1280x720 at 160 dpi.
class Screen {
public:
    static int width();
    static int height();
    // Throws std::invalid_argument unless both are positive.
    static void SetResolution(int width, int height);
    static float dpi();
    // Throws std::invalid_argument unless positive.
    static void SetDpi(float dpi);
    // "1920x1080" (or "1920X1080"); throws std::invalid_argument naming the text unless both are positive.
    static std::pair<int, int> ParseSize(std::string_view text);
    // Seconds without input before the screen may sleep, or SleepTimeout::NeverSleep (-1) or
    // SleepTimeout::SystemSetting (-2, the default). Throws std::invalid_argument for another negative.
    static int sleepTimeout();
    static void SetSleepTimeout(int value);
};

} // namespace Engine
