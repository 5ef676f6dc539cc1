#pragma once

#include "engine/render/Texture.h"
#include "engine/scene/Behaviour.h"

#include <functional>
#include <memory>
#include <string_view>

namespace Game {

// Publishes the pre-integrated lighting lookup texture as the global "_PreintegratedLUT", loading the
// resource "PreIntIBL" the first time any instance is created.
class PreIntSpecular : public Engine::Behaviour {
public:
    static int _PreintegratedLUT();
    static inline std::shared_ptr<Engine::Texture2D> preintIBL;
    // Loads a built-in resource texture by name; by default "<data>/Resources/<name>.png". Throws
    // std::runtime_error naming the file when it cannot.
    static inline std::function<std::shared_ptr<Engine::Texture2D>(std::string_view)> resourceLoader;

    void Awake() override;
};

} // namespace Game
