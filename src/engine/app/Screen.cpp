/*
 * Keeps a simulated screen's size, density and sleep timeout in process-wide atomics, which the
 * static getters read and the setters write after checking their arguments. A rejected value
 * throws before anything is stored, so the old one stays. ParseSize stores nothing; its pair still
 * has to be passed to SetResolution. Reflection sees sleepTimeout as a writable property, while
 * the size changes through SetResolution.
 */
#include "engine/app/Screen.h"

#include <fmt/format.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace Engine {

namespace {

std::atomic<int> g_width{1280};
std::atomic<int> g_height{720};
std::atomic<float> g_dpi{160.0f};
std::atomic<int> g_sleep{-2};

// from_chars skips no blanks and reports overflow in ec. Requiring ptr == end rejects trailing
// text: "1080p" stops at the p.
bool ParsePositive(std::string_view text, int& out) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && out > 0;
}

} // namespace

int Screen::width() {
    return g_width;
}
int Screen::height() {
    return g_height;
}

void Screen::SetResolution(int width, int height) {
    if (width <= 0 || height <= 0)
        throw std::invalid_argument(fmt::format(
            "Screen::SetResolution: width and height must be positive (got {}x{})", width, height));
    g_width = width;
    g_height = height;
}

int Screen::sleepTimeout() {
    return g_sleep;
}

void Screen::SetSleepTimeout(int value) {
    // -1 never sleeps, -2 leaves it to the system (SleepTimeout's two constants).
    if (value < -2)
        throw std::invalid_argument(fmt::format(
            "Screen.sleepTimeout: {} is neither seconds nor SleepTimeout.NeverSleep or SystemSetting",
            value));
    g_sleep = value;
}

float Screen::dpi() {
    return g_dpi;
}

void Screen::SetDpi(float dpi) {
    // The negated comparison also catches NaN, for which dpi > 0 is false.
    if (!(dpi > 0.0f) || !std::isfinite(dpi))
        throw std::invalid_argument(fmt::format("Screen::SetDpi: dpi must be positive (got {})", dpi));
    g_dpi = dpi;
}

std::pair<int, int> Screen::ParseSize(std::string_view text) {
    const std::size_t x = text.find_first_of("xX");
    int width = 0;
    int height = 0;
    // The split is at the first x, so "1x2x3" leaves "2x3" for the height and fails.
    if (x == std::string_view::npos || !ParsePositive(text.substr(0, x), width) ||
        !ParsePositive(text.substr(x + 1), height))
        throw std::invalid_argument(
            fmt::format("invalid screen size '{}' (expected WIDTHxHEIGHT, both positive)", text));
    return {width, height};
}

} // namespace Engine

#include "engine/reflect/Declare.h"

namespace Engine {
namespace R = Reflect;

ENGINE_DECLARE(Screen) {
    R::Static<Screen>("Engine.Screen")
        .StaticProperty<&Screen::width>("width")
        .StaticProperty<&Screen::height>("height")
        .StaticProperty<&Screen::dpi>("dpi")
        .StaticProperty<&Screen::sleepTimeout, &Screen::SetSleepTimeout>("sleepTimeout")
        .Static<&Screen::SetResolution>("SetResolution", {"width", "height"});
}

} // namespace Engine
