#pragma once

#include "engine/math/Color.h"
#include "engine/render/RenderTypes.h"

#include <memory>
#include <string>
#include <string_view>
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

enum class DeviceType { Unknown = 0, Handheld = 1, Console = 2, Desktop = 3 };

// What the (headless) graphics device supports, and the machine it runs on. Tests and settings may change
// the supported formats.
class SystemInfo {
public:
    static bool SupportsRenderTextureFormat(RenderTextureFormat format);
    static void SetSupportedRenderTextureFormats(std::vector<RenderTextureFormat> formats);
    static std::string graphicsDeviceName() { return "Headless"; }
    static int graphicsMemorySize() { return 0; }
    static int systemMemorySize();
    static int processorCount();
    // The processor's model name ("unknown" when the system does not say).
    static std::string processorType();
    // The host name.
    static std::string deviceName();
    // The machine's product name, else "PC".
    static std::string deviceModel();
    static DeviceType deviceType() { return DeviceType::Desktop; }
    // "Linux 6.1.0-18-amd64 x86_64": system, release and machine.
    static std::string operatingSystem();
    // 32 hex digits, the same for this machine and application on every run, and not the machine's own
    // id: a digest of the machine id (else the host name) with the application identifier.
    static std::string deviceUniqueIdentifier();
    static std::string DeviceIdentifier(std::string_view machineId, std::string_view application);
};

} // namespace Engine
