#pragma once

#include "engine/anim/Animator.h"

#include <string_view>
#include <vector>

namespace Engine::AnimatorChecks {

// Whole-list checks shared by animators and controller assets; `owner` opens each message
// ("Animator 'Turret'"). Each throws std::invalid_argument (std::out_of_range for a layer) naming the entry.
void Parameters(const std::vector<AnimatorControllerParameter>& parameters, std::string_view owner);
void Layers(const std::vector<AnimatorLayerDefinition>& layers, std::string_view owner);
void States(const std::vector<AnimatorStateDefinition>& states, int layerCount, std::string_view owner);

} // namespace Engine::AnimatorChecks
