#pragma once

#include "engine/core/Ref.h"
#include "engine/math/Vector2.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTypes.h"
#include "engine/scene/Behaviour.h"

#include <memory>

namespace Engine {
class CommandBuffer;
class Material;
class Shader;
} // namespace Engine

namespace Game {

// On a camera: four blurred copies of the screen, at full, half, quarter and eighth size, published as
// the global textures "_GrabBlurTexture_0" to "_GrabBlurTexture_3" for glass-like materials. Rebuilt when
// the screen size changes.
class CommandBufferBlur : public Engine::Behaviour, public Engine::ICameraPreRender {
public:
    static constexpr const char* SHADER_NAME = "Hidden/SeparableGlassBlur";
    static constexpr const char* BUFFER_NAME = "Blur screen";

    std::shared_ptr<Engine::Shader> _Shader;
    std::shared_ptr<Engine::Material> _Material; // made from the shader, not saved
    Engine::Ref<Engine::Camera> _Camera;
    std::shared_ptr<Engine::CommandBuffer> _CommandBuffer;
    Engine::Vector2 _ScreenResolution;
    Engine::RenderTextureFormat _TextureFormat = Engine::RenderTextureFormat::ARGB32;

    CommandBufferBlur() = default;
    // A copy builds its own list; the authored shader comes over, and the format.
    void CopyUnauthored(const Engine::Component& original, const Engine::ObjectRemap&) override {
        _TextureFormat = static_cast<const CommandBufferBlur&>(original)._TextureFormat;
    }

    void OnEnable() override;
    void OnDisable() override;
    void OnPreRender() override;

    // Throws Engine::MissingReferenceException when no shader is set and none is loaded under SHADER_NAME.
    void Initialize();
    void Cleanup();
};

} // namespace Game
