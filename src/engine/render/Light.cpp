/*
 * Registers the light component, its two enums, the render settings and the system information
 * with the reflection layer under "Engine." names. Each block is one or more call chains that pair
 * a C++ member with a string, so renaming a member breaks the build here while its reflected name
 * stays put. Nothing here computes or draws light.
 */
#include "engine/render/Light.h"
#include "engine/reflect/Declare.h"
#include "engine/render/RenderSettings.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"

namespace Engine {

namespace R = Reflect;

ENGINE_DECLARE(LightType) {
    R::Enum<LightType>("Engine.LightType")
        .Value("Spot", LightType::Spot)
        .Value("Directional", LightType::Directional)
        .Value("Point", LightType::Point)
        .Value("Area", LightType::Area);
}

// The names are written out by hand, so a new enumerator has no reflected name until it gets its
// own line.
ENGINE_DECLARE(LightShadows) {
    R::Enum<LightShadows>("Engine.LightShadows")
        .Value("None", LightShadows::None)
        .Value("Hard", LightShadows::Hard)
        .Value("Soft", LightShadows::Soft);
}

// "enabled" is bound as a getter and setter pair, so a reflected write goes through SetEnabled;
// the other members are bound directly as fields. Authored() follows the member it applies to, so
// keep each pair together when adding or moving one.
ENGINE_DECLARE(Light) {
    DeclareComponent<Light>("Engine.Light")
        .Base<Behaviour>()
        .Property<&Behaviour::enabled, &Behaviour::SetEnabled>("enabled")
        .Authored()
        .Field<&Light::type>("type")
        .Authored()
        .Field<&Light::color>("color")
        .Authored()
        .Field<&Light::intensity>("intensity")
        .Authored()
        .Field<&Light::range>("range")
        .Authored()
        .Field<&Light::spotAngle>("spotAngle")
        .Authored()
        .Field<&Light::shadows>("shadows")
        .Authored()
        .Field<&Light::shadowStrength>("shadowStrength")
        .Authored()
        .Field<&Light::cullingMask>("cullingMask")
        .Authored();
}

// These are static members: one set of values shared by the whole program, with no instance to
// create first.
ENGINE_DECLARE(RenderSettings) {
    R::Static<RenderSettings>("Engine.RenderSettings")
        .StaticField<&RenderSettings::ambientLight>("ambientLight")
        .StaticField<&RenderSettings::ambientIntensity>("ambientIntensity")
        .StaticField<&RenderSettings::fog>("fog")
        .StaticField<&RenderSettings::fogColor>("fogColor")
        .StaticField<&RenderSettings::fogDensity>("fogDensity")
        .StaticField<&RenderSettings::fogStartDistance>("fogStartDistance")
        .StaticField<&RenderSettings::fogEndDistance>("fogEndDistance");
}

ENGINE_DECLARE(SystemInfo) {
    R::Enum<DeviceType>("Engine.DeviceType")
        .Value("Unknown", DeviceType::Unknown)
        .Value("Handheld", DeviceType::Handheld)
        .Value("Console", DeviceType::Console)
        .Value("Desktop", DeviceType::Desktop);
    // The properties are given a getter and no setter. The braces name the method's parameter.
    R::Static<SystemInfo>("Engine.SystemInfo")
        .Static<&SystemInfo::SupportsRenderTextureFormat>("SupportsRenderTextureFormat", {"format"})
        .StaticProperty<&SystemInfo::graphicsDeviceName>("graphicsDeviceName")
        .StaticProperty<&SystemInfo::graphicsMemorySize>("graphicsMemorySize")
        .StaticProperty<&SystemInfo::systemMemorySize>("systemMemorySize")
        .StaticProperty<&SystemInfo::processorCount>("processorCount")
        .StaticProperty<&SystemInfo::processorType>("processorType")
        .StaticProperty<&SystemInfo::deviceName>("deviceName")
        .StaticProperty<&SystemInfo::deviceModel>("deviceModel")
        .StaticProperty<&SystemInfo::deviceType>("deviceType")
        .StaticProperty<&SystemInfo::operatingSystem>("operatingSystem")
        .StaticProperty<&SystemInfo::deviceUniqueIdentifier>("deviceUniqueIdentifier");
}

} // namespace Engine
