// The core engine types live below the reflection, so they are declared here.
#include "engine/core/Debug.h"
#include "engine/core/Object.h"
#include "engine/core/Random.h"
#include "engine/reflect/Declare.h"

namespace Engine {
namespace R = Reflect;

ENGINE_DECLARE(Object) {
    R::Class<Object>("Engine.Object")
        .NoFactory()
        .Property(
            "name", [](const Object& o) { return o.name(); },
            [](Object& o, std::string n) { o.SetName(std::move(n)); })
        .Method<&Object::GetInstanceID>("GetInstanceID")
        .Method<&Object::ToString>("ToString")
        .Static("Destroy", [](Object* obj) { Object::Destroy(obj); })
        .Static("Destroy", [](Object* obj, float delay) { Object::Destroy(obj, delay); })
        .Static<&Object::DestroyImmediate>("DestroyImmediate");
}

ENGINE_DECLARE(Debug) {
    R::Static<Debug>("Engine.Debug")
        .Static("Log", [](std::string_view message) { Debug::Log(message); })
        .Static("LogWarning", [](std::string_view message) { Debug::LogWarning(message); })
        .Static("LogError", [](std::string_view message) { Debug::LogError(message); });
}

ENGINE_DECLARE(Random) {
    R::Static<Random>("Engine.Random")
        .Static<&Random::InitState>("InitState", {"seed"})
        .StaticProperty<&Random::value>("value")
        .Static("Range", [](int min, int max) { return Random::Range(min, max); }, {"min", "max"})
        .Static("Range", [](float min, float max) { return Random::Range(min, max); }, {"min", "max"})
        .StaticProperty<&Random::insideUnitCircle>("insideUnitCircle")
        .StaticProperty<&Random::insideUnitSphere>("insideUnitSphere")
        .StaticProperty<&Random::onUnitSphere>("onUnitSphere")
        .StaticProperty<&Random::rotation>("rotation");
}

} // namespace Engine
