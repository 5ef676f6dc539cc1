/*
 * Stores the cursor and quality settings and checks them; nothing here applies them to a window or
 * renderer. The cursor is two independent atomics. Quality is a level plus a working copy of that
 * level's row in kLevels, both under one mutex: choosing a level overwrites the copy, and the
 * single setters then adjust it field by field through Read and Write. Values out of range throw
 * std::invalid_argument and change nothing.
 */
#include "engine/app/DisplaySettings.h"

#include "engine/reflect/Declare.h"

#include <atomic>
#include <cmath>
#include <fmt/format.h>
#include <mutex>
#include <stdexcept>

namespace Engine {

namespace {

std::atomic<bool> s_visible{true};
std::atomic<int> s_lock{0};

// One row of kLevels, filled by position there, so the order of these fields must match the
// columns of the table.
struct Quality {
    int vSync, antiAliasing, pixelLights, textureLimit;
    float shadowDistance, lodBias;
};
// The defaults of each level, lowest first.
constexpr Quality kLevels[] = {
    {0, 0, 0, 1, 15, 0.3f}, {0, 0, 0, 0, 20, 0.4f}, {1, 0, 1, 0, 20, 0.7f},
    {1, 2, 2, 0, 40, 1.0f}, {1, 4, 3, 0, 70, 1.5f}, {1, 8, 4, 0, 150, 2.0f},
};
// An index into kLevels and names(): 3 is "High", with vSync 1, antiAliasing 2, two pixel lights,
// shadow distance 40 and LOD bias 1.0.
constexpr int kDefaultLevel = 3;

// `now` starts as a copy of the level's row and may drift from it through the single setters;
// `level` does not change when it does.
struct QualityState {
    std::mutex mutex;
    int level = kDefaultLevel;
    Quality now = kLevels[kDefaultLevel];
};
QualityState& State() {
    static QualityState s;
    return s;
}

} // namespace

bool Cursor::visible() {
    return s_visible;
}
void Cursor::SetVisible(bool visible) {
    s_visible = visible;
}
CursorLockMode Cursor::lockState() {
    return static_cast<CursorLockMode>(s_lock.load());
}
void Cursor::SetLockState(CursorLockMode mode) {
    const int m = static_cast<int>(mode);
    // An enum can carry any number cast to it, so the range is checked before storing; lockState
    // casts the stored number straight back.
    if (m < 0 || m > 2)
        throw std::invalid_argument(fmt::format("Cursor.lockState: {} is no CursorLockMode", m));
    s_lock = m;
}
void Cursor::Reset() {
    s_visible = true;
    s_lock = 0;
}

// Matched to kLevels by position, so a level added or moved in one must be added or moved in the
// other.
const std::vector<std::string>& QualitySettings::names() {
    static const std::vector<std::string> n = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
    return n;
}

int QualitySettings::GetQualityLevel() {
    std::lock_guard lock(State().mutex);
    return State().level;
}

// The second argument is accepted but has no effect. The whole row is copied, so earlier single
// changes are lost even when the level stays the same: at level 3, SetShadowDistance(100) followed
// by SetQualityLevel(3) gives 40 again.
void QualitySettings::SetQualityLevel(int index, bool) {
    const int count = static_cast<int>(std::size(kLevels));
    if (index < 0 || index >= count)
        throw std::invalid_argument(
            fmt::format("QualitySettings.SetQualityLevel: level {} is outside 0..{}", index, count - 1));
    std::lock_guard lock(State().mutex);
    State().level = index;
    State().now = kLevels[index];
}

// GetQualityLevel releases the mutex before SetQualityLevel takes it; holding it across both would
// deadlock, as std::mutex is not recursive. At the top level nothing happens, so single changes
// survive.
void QualitySettings::IncreaseLevel(bool expensive) {
    const int next = GetQualityLevel() + 1;
    if (next < static_cast<int>(std::size(kLevels))) SetQualityLevel(next, expensive);
}

void QualitySettings::DecreaseLevel(bool expensive) {
    const int next = GetQualityLevel() - 1;
    if (next >= 0) SetQualityLevel(next, expensive);
}

namespace {
// The member pointer picks the field, so one template serves the int and float getters, and the
// value is copied out under the lock.
template <class T> T Read(T Quality::*field) {
    std::lock_guard lock(State().mutex);
    return State().now.*field;
}
// The caller works out `ok` from the field's own rule. A refusal throws before the lock is taken,
// with the script-facing property name in the message.
template <class T> void Write(T Quality::*field, T value, bool ok, const char* name) {
    if (!ok) throw std::invalid_argument(fmt::format("QualitySettings.{}: {} is not allowed", name, value));
    std::lock_guard lock(State().mutex);
    State().now.*field = value;
}
} // namespace

int QualitySettings::vSyncCount() {
    return Read(&Quality::vSync);
}
void QualitySettings::SetVSyncCount(int v) {
    Write(&Quality::vSync, v, v >= 0 && v <= 4, "vSyncCount");
}
int QualitySettings::antiAliasing() {
    return Read(&Quality::antiAliasing);
}
void QualitySettings::SetAntiAliasing(int v) {
    Write(&Quality::antiAliasing, v, v == 0 || v == 2 || v == 4 || v == 8, "antiAliasing");
}
float QualitySettings::shadowDistance() {
    return Read(&Quality::shadowDistance);
}
void QualitySettings::SetShadowDistance(float v) {
    // The isfinite test is what keeps infinity out; NaN would already fail the comparison.
    Write(&Quality::shadowDistance, v, std::isfinite(v) && v >= 0, "shadowDistance");
}
int QualitySettings::pixelLightCount() {
    return Read(&Quality::pixelLights);
}
void QualitySettings::SetPixelLightCount(int v) {
    Write(&Quality::pixelLights, v, v >= 0, "pixelLightCount");
}
float QualitySettings::lodBias() {
    return Read(&Quality::lodBias);
}
// Unlike the shadow distance, zero is refused here.
void QualitySettings::SetLodBias(float v) {
    Write(&Quality::lodBias, v, std::isfinite(v) && v > 0, "lodBias");
}
int QualitySettings::masterTextureLimit() {
    return Read(&Quality::textureLimit);
}
void QualitySettings::SetMasterTextureLimit(int v) {
    Write(&Quality::textureLimit, v, v >= 0 && v <= 3, "masterTextureLimit");
}
// Going through SetQualityLevel restores the level and each of its fields together. The cursor has
// its own Reset.
void QualitySettings::Reset() {
    SetQualityLevel(kDefaultLevel);
}

namespace {

namespace R = Reflect;

ENGINE_DECLARE(DisplaySettings) {
    R::Enum<CursorLockMode>("Engine.CursorLockMode")
        .Value("None", CursorLockMode::None)
        .Value("Locked", CursorLockMode::Locked)
        .Value("Confined", CursorLockMode::Confined);
    R::Static<Cursor>("Engine.Cursor")
        .StaticProperty<&Cursor::visible, &Cursor::SetVisible>("visible")
        .StaticProperty<&Cursor::lockState, &Cursor::SetLockState>("lockState");
    R::Static<SleepTimeout>("Engine.SleepTimeout")
        .StaticField<&SleepTimeout::NeverSleep>("NeverSleep")
        .StaticField<&SleepTimeout::SystemSetting>("SystemSetting");
    using Q = QualitySettings;
    // The level functions are declared with and without applyExpensiveChanges, since C++ default
    // arguments do not carry over to a declared function. The single settings pair a getter with
    // its checking setter, so scripts meet the same limits as C++ callers.
    R::Static<Q>("Engine.QualitySettings")
        .StaticProperty<&Q::names>("names")
        .Static("GetQualityLevel", [] { return Q::GetQualityLevel(); })
        .Static("SetQualityLevel", [](int i) { Q::SetQualityLevel(i); }, {"index"})
        .Static("SetQualityLevel", [](int i, bool e) { Q::SetQualityLevel(i, e); },
                {"index", "applyExpensiveChanges"})
        .Static("IncreaseLevel", [] { Q::IncreaseLevel(); })
        .Static("IncreaseLevel", [](bool e) { Q::IncreaseLevel(e); }, {"applyExpensiveChanges"})
        .Static("DecreaseLevel", [] { Q::DecreaseLevel(); })
        .Static("DecreaseLevel", [](bool e) { Q::DecreaseLevel(e); }, {"applyExpensiveChanges"})
        .StaticProperty<&Q::vSyncCount, &Q::SetVSyncCount>("vSyncCount")
        .StaticProperty<&Q::antiAliasing, &Q::SetAntiAliasing>("antiAliasing")
        .StaticProperty<&Q::shadowDistance, &Q::SetShadowDistance>("shadowDistance")
        .StaticProperty<&Q::pixelLightCount, &Q::SetPixelLightCount>("pixelLightCount")
        .StaticProperty<&Q::lodBias, &Q::SetLodBias>("lodBias")
        .StaticProperty<&Q::masterTextureLimit, &Q::SetMasterTextureLimit>("masterTextureLimit");
}

} // namespace

} // namespace Engine
