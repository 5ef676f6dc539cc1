#pragma once

#include <cstdint>
#include <string>

namespace Engine {

enum class RenderTextureFormat {
    ARGB32,
    Depth,
    ARGBHalf,
    RGB565,
    ARGB4444,
    ARGBFloat,
    RGFloat,
    RHalf,
    DefaultHDR,
    Default
};
enum class FilterMode { Point, Bilinear, Trilinear };
enum class TextureWrapMode { Repeat, Clamp, Mirror, MirrorOnce };

// Points in a camera's frame where command lists run.
enum class CameraEvent {
    BeforeDepthTexture,
    AfterDepthTexture,
    BeforeForwardOpaque,
    AfterForwardOpaque,
    BeforeSkybox,
    AfterSkybox,
    BeforeImageEffectsOpaque,
    AfterImageEffectsOpaque,
    BeforeForwardAlpha,
    AfterForwardAlpha,
    BeforeImageEffects,
    AfterImageEffects,
    AfterEverything,
};
inline constexpr int CAMERA_EVENT_COUNT = static_cast<int>(CameraEvent::AfterEverything) + 1;

enum class BuiltinRenderTextureType { None, CurrentActive, CameraTarget };

// A render target in a command list: a built-in target or a temporary one by shader property id.
struct RenderTargetIdentifier {
    BuiltinRenderTextureType builtin = BuiltinRenderTextureType::None;
    int nameId = -1;

    RenderTargetIdentifier() = default;
    RenderTargetIdentifier(BuiltinRenderTextureType type) : builtin(type) {}
    RenderTargetIdentifier(int propertyId) : nameId(propertyId) {}
    friend bool operator==(const RenderTargetIdentifier&, const RenderTargetIdentifier&) = default;
    std::string ToString() const;
};

} // namespace Engine
