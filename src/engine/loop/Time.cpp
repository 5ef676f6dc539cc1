/*
 * Checks and stores the frame clock's writable settings, puts the whole clock back to its start
 * values, and publishes its getters to the reflection layer as static properties. A setter paired
 * with its getter there gives reflected writes the same checks as calls from C++; a property with
 * a getter alone gets no setter.
 */
#include "engine/loop/Time.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace Engine {

void Time::SetFixedDeltaTime(float value) {
    // The negated comparison also rejects NaN: NaN > 0 is false, so the throw runs, whereas value
    // <= 0 would let it through.
    if (!(value > 0.0f))
        throw std::invalid_argument("fixedDeltaTime must be positive, got " + std::to_string(value));
    // Only positive infinity can still fail here, since NaN and negative infinity were thrown out
    // above; hence the fixed "got inf".
    if (!std::isfinite(value)) throw std::invalid_argument("fixedDeltaTime must be finite, got inf");
    s_fixedDeltaTime = value;
}

void Time::SetTimeScale(float value) {
    // Unlike the two delta settings, zero is accepted, while NaN still fails the comparison.
    if (!(value >= 0.0f))
        throw std::invalid_argument("timeScale must not be negative, got " + std::to_string(value));
    if (!std::isfinite(value)) throw std::invalid_argument("timeScale must be finite, got inf");
    s_timeScale = value;
}

void Time::SetMaximumDeltaTime(float value) {
    if (!(value > 0.0f))
        throw std::invalid_argument("maximumDeltaTime must be positive, got " + std::to_string(value));
    if (!std::isfinite(value)) throw std::invalid_argument("maximumDeltaTime must be finite, got inf");
    s_maximumDeltaTime = value;
}

void Time::Reset() {
    s_deltaTime = s_unscaledDeltaTime = s_frameDeltaTime = 0.0f;
    // The non-zero defaults here repeat the header's initialisers; change both together, or a
    // reset clock will differ from a fresh one.
    s_fixedDeltaTime = 0.02f;
    s_time = s_fixedTime = s_unscaledTime = 0.0f;
    s_realtime = 0.0;
    s_timeD = 0.0;
    s_timeScale = 1.0f;
    s_frameCount = 0;
    s_inFixedStep = false;
    s_maximumDeltaTime = 1.0f / 3.0f;
}

} // namespace Engine

#include "engine/reflect/Declare.h"

namespace Engine {
namespace R = Reflect;

ENGINE_DECLARE(Time) {
    R::Static<Time>("Engine.Time")
        .StaticProperty<&Time::deltaTime>("deltaTime")
        .StaticProperty<&Time::unscaledDeltaTime>("unscaledDeltaTime")
        .StaticProperty<&Time::fixedDeltaTime, &Time::SetFixedDeltaTime>("fixedDeltaTime")
        .StaticProperty<&Time::time>("time")
        .StaticProperty<&Time::fixedTime>("fixedTime")
        .StaticProperty<&Time::unscaledTime>("unscaledTime")
        .StaticProperty<&Time::realtimeSinceStartup>("realtimeSinceStartup")
        .StaticProperty<&Time::realtimeSinceStartupAsDouble>("realtimeSinceStartupAsDouble")
        .StaticProperty<&Time::timeScale, &Time::SetTimeScale>("timeScale")
        .StaticProperty<&Time::frameCount>("frameCount")
        .StaticProperty<&Time::inFixedTimeStep>("inFixedTimeStep")
        .StaticProperty<&Time::maximumDeltaTime, &Time::SetMaximumDeltaTime>("maximumDeltaTime")
        .StaticProperty<&Time::timeAsDouble>("timeAsDouble");
}

} // namespace Engine
