/*
 * Finds a tuning curve by linear search, skipping null entries in the list.
 */
#include "shell/GameSetting.h"

namespace Game {

std::shared_ptr<AnimationCurveItem> GameSetting::GetCurveItem(std::string_view name) const {
    for (const auto& item : curves)
        if (item && item->name == name) return item;
    return nullptr;
}

} // namespace Game
