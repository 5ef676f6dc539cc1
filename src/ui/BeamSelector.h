#pragma once

#include "engine/core/Ref.h"
#include "engine/scene/Behaviour.h"

#include <cstdint>
#include <vector>

namespace Engine {
class GameObject;
} // namespace Engine

namespace Game {

// Swaps a beam effect: one instance of one of its templates at a time, shown and hidden through the
// instance's animator.
class BeamSelector : public Engine::Behaviour {
public:
    // The beam templates, set in the scene.
    std::vector<Engine::Ref<Engine::GameObject>> beams;
    // The current instance.
    Engine::Ref<Engine::GameObject> beam;

    // Replaces the current beam by a new instance of template `index`, made under this selector. Throws
    // std::out_of_range for an index outside the templates and std::invalid_argument for a missing one,
    // keeping the current beam.
    void CreateBeam(std::int32_t index);
    // Play the beam's animator state "Show" or "Hide"; nothing without a beam.
    void Show();
    void Hide();
};

} // namespace Game
