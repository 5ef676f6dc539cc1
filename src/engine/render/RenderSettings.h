/*
 * Keeps lighting, fog and skybox settings in static members, so the whole program shares one set
 * of values that lasts until reassigned. The device queries beside them are static too and need no
 * instance.
 */
#pragma once

#include "engine/math/Color.h"
#include "engine/render/RenderTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace Engine {

// A forward declaration is enough, since shared_ptr can hold an incomplete type.
class Material;

enum class FogMode { Linear = 1, Exponential = 2, ExponentialSquared = 3 };

// Scene-wide render settings.
class RenderSettings {
public:
    static inline Color ambientLight{0.2f, 0.2f, 0.2f, 1.0f};
    static inline float ambientIntensity = 1.0f;
    static inline bool fog = false;
    static inline FogMode fogMode = FogMode::ExponentialSquared;
    static inline Color fogColor{0.5f, 0.5f, 0.5f, 1.0f};
    static inline float fogDensity = 0.01f;
    static inline float fogStartDistance = 0.0f;
    static inline float fogEndDistance = 300.0f;
    static inline std::shared_ptr<Material> skybox;
};

// What the (headless) graphics device supports. Tests and settings may change the supported formats.
class SystemInfo {
public:
    static bool SupportsRenderTextureFormat(RenderTextureFormat format);
    // Replaces the whole list; after an empty one, no format is supported.
    static void SetSupportedRenderTextureFormats(std::vector<RenderTextureFormat> formats);
    static std::string graphicsDeviceName() { return "Headless"; }
    static int systemMemorySize();
    static int processorCount();
};

} // namespace Engine
