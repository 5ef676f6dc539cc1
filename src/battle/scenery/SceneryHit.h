#pragma once

#include "engine/core/Ref.h"

#include <fmt/format.h>

#include <cmath>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace Game::SceneryHit {

// A span of game time a hit sets going; NaN or infinity would leave the object in place for ever.
inline void RequireFinite(std::string_view where, float animationTime, std::string_view objectName) {
    if (!std::isfinite(animationTime))
        throw std::invalid_argument(
            fmt::format("{}: animationTime must be a finite number of seconds, got {} "
                        "(on '{}')",
                        where, animationTime, objectName));
}

template <class T> void Collect(std::vector<Engine::Ref<T>>& out, const std::vector<T*>& found) {
    out.assign(found.begin(), found.end());
}

template <class T> void DisableAll(const std::vector<Engine::Ref<T>>& all) {
    for (const Engine::Ref<T>& each : all)
        if (each) each->SetEnabled(false);
}

} // namespace Game::SceneryHit
