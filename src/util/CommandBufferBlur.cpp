/*
 * Records the blur once as a command buffer and hangs it on the camera, which then replays it
 * without the commands being recorded again each frame. _CommandBuffer doubles as the "built"
 * flag: Initialize returns at once while it is set, and Cleanup does nothing while it is empty.
 * OnPreRender drops the buffer when the screen size differs from the recorded one, and the
 * Initialize that follows builds a new one.
 */
#include "util/CommandBufferBlur.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"

#include "engine/app/Screen.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/Material.h"
#include "engine/render/MissingReferenceException.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

namespace Game {

using namespace Engine;

// Cleaning up first matters: with an old buffer still set, Initialize would return early and keep
// it.
void CommandBufferBlur::OnEnable() {
    Cleanup();
    Initialize();
}

void CommandBufferBlur::OnDisable() {
    Cleanup();
}

void CommandBufferBlur::OnPreRender() {
    const Vector2 screen(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
    // This is a squared distance in pixels, so going from 1920 to 1921 wide gives 1, far above the
    // limit.
    if ((screen - _ScreenResolution).sqrMagnitude() >= 1e-10f) Cleanup();
    Initialize();
}

void CommandBufferBlur::Initialize() {
    if (_CommandBuffer) return;
    if (!_Shader) {
        _Shader = Shader::Find(SHADER_NAME);
        if (!_Shader)
            throw MissingReferenceException(
                fmt::format("Unable to find required shader \"{}\"", SHADER_NAME));
    }
    // A material can be left from an attempt that threw at the camera check below; it is then used
    // again.
    if (!_Material) _Material = std::make_shared<Material>(_Shader);
    _Camera = GetComponent<Camera>();
    if (!_Camera)
        throw MissingReferenceException(fmt::format("CommandBufferBlur on '{}' needs a camera", name()));
    if (_Camera->allowHDR && SystemInfo::SupportsRenderTextureFormat(RenderTextureFormat::DefaultHDR))
        _TextureFormat = RenderTextureFormat::DefaultHDR;

    auto buffer = std::make_shared<CommandBuffer>();
    buffer->name = BUFFER_NAME;
    const int w = Screen::width(), h = Screen::height();
    const int screenCopy = Shader::PropertyToID("_ScreenCopyTexture");
    // Each level halves the size again: 1920 x 1080 is followed by 960 x 540, 480 x 270 and 240 x
    // 135.
    for (int i = 0; i < 4; ++i) {
        // A screen under 8 pixels would give a zero-sized level and an infinite step; keep one pixel.
        const int lw = std::max(1, w >> i), lh = std::max(1, h >> i);
        buffer->GetTemporaryRT(screenCopy, -1, -1, 0, FilterMode::Bilinear, _TextureFormat);
        buffer->Blit(BuiltinRenderTextureType::CurrentActive, screenCopy);
        const std::string grab = "_Grab" + std::to_string(i);
        const int temp1 = Shader::PropertyToID(grab + "_Temp1");
        const int temp2 = Shader::PropertyToID(grab + "_Temp2");
        buffer->GetTemporaryRT(temp1, lw, lh, 0, FilterMode::Bilinear);
        buffer->GetTemporaryRT(temp2, lw, lh, 0, FilterMode::Bilinear);
        buffer->Blit(screenCopy, temp1);
        buffer->ReleaseTemporaryRT(screenCopy);
        // The step is two texels of this level, 2/960 at level 1 of a 1920-wide screen, so smaller
        // levels blur over a wider part of the screen. It is recorded before the blit because
        // commands run in order.
        buffer->SetGlobalVector("offsets", Vector4(2.0f / static_cast<float>(lw), 0.0f, 0.0f, 0.0f));
        buffer->Blit(temp1, temp2, _Material);
        // The second pass goes back from temp2 to temp1, so temp1 ends up holding both directions.
        buffer->SetGlobalVector("offsets", Vector4(0.0f, 2.0f / static_cast<float>(lh), 0.0f, 0.0f));
        buffer->Blit(temp2, temp1, _Material);
        // temp1 is not released here, since materials drawn later sample it through this global
        // name.
        buffer->SetGlobalTexture("_GrabBlurTexture_" + std::to_string(i), temp1);
    }
    _Camera->AddCommandBuffer(CameraEvent::BeforeForwardAlpha, buffer);
    // Set only after everything above has succeeded, so an attempt that throws leaves it empty and
    // the next OnPreRender tries again.
    _CommandBuffer = std::move(buffer);
    _ScreenResolution = Vector2(static_cast<float>(w), static_cast<float>(h));
}

// The camera event must be the one used in Initialize, or the buffer would stay attached. _Shader
// is kept, so a rebuild skips the lookup.
void CommandBufferBlur::Cleanup() {
    if (!_CommandBuffer) return;
    if (_Camera) _Camera->RemoveCommandBuffer(CameraEvent::BeforeForwardAlpha, _CommandBuffer);
    _CommandBuffer.reset();
    if (_Material) Object::DestroyImmediate(_Material.get());
    _Material.reset();
}

// The shader passes through here as a raw pointer. The setter gets its shared_ptr from
// Shader::Shared, because wrapping the raw pointer anew would create a second, independent owner.
ENGINE_DECLARE(CommandBufferBlur) {
    Engine::DeclareComponent<CommandBufferBlur>("Game.CommandBufferBlur")
        .Base<Behaviour>()
        .Property<&Behaviour::enabled, &Behaviour::SetEnabled>("enabled")
        .Authored()
        .Property(
            "_Shader", [](const CommandBufferBlur& b) { return b._Shader.get(); },
            [](CommandBufferBlur& b, Shader* s) { b._Shader = Shader::Shared(s); })
        .Authored()
        .Property("_ScreenResolution", [](const CommandBufferBlur& b) { return b._ScreenResolution; })
        .Field<&CommandBufferBlur::_TextureFormat>("_TextureFormat");
}

} // namespace Game
