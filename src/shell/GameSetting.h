#pragma once

#include "engine/core/Object.h"
#include "shell/AnimationCurveItem.h"

#include <memory>
#include <string_view>
#include <vector>

namespace Game {

// Authored settings asset: named tuning curves in list order.
class GameSetting : public Engine::Object {
public:
    std::vector<std::shared_ptr<AnimationCurveItem>> curves;

    // The first item whose name equals `name` exactly, or null.
    std::shared_ptr<AnimationCurveItem> GetCurveItem(std::string_view name) const;
};

} // namespace Game
