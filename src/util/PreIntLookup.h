#pragma once

#include "engine/render/Texture2D.h"
#include "engine/core/Ref.h"
#include "engine/scene/Behaviour.h"

#include <functional>
#include <string_view>

namespace Game {

// Publishes the pre-integrated lighting lookup texture as the global "_PreintegratedLUT", loading the
// resource "PreIntIBL" the first time any instance is created.
class PreIntSpecular : public Engine::Behaviour {
public:
    static int _PreintegratedLUT();
    static inline Engine::Ref<Engine::Texture2D> preintIBL;
    // Loads a built-in resource texture by name; by default from the built-in resources (<data>/Resources).
    static inline std::function<Engine::Texture2D*(std::string_view)> resourceLoader;

    void Awake() override;
};

} // namespace Game
