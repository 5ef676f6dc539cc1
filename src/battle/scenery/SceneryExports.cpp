// The battle scenery as scripts and content see it.
#include "battle/scenery/CapturePoint.h"
#include "battle/scenery/CrashableObject.h"
#include "battle/scenery/DestroyableObject.h"
#include "battle/scenery/FallDownObject.h"
#include "battle/scenery/Trigger.h"
#include "engine/anim/Animation.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/Collider.h"
#include "engine/reflect/Declare.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace Game {

namespace R = Engine::Reflect;

ENGINE_DECLARE(SceneryExports) {
    Engine::DeclareComponent<Trigger>("Game.Trigger").Base<RoomObject>();

    R::Enum<DestroyableObjectState>("Game.DestroyableObjectState")
        .Value("IDLE", DestroyableObjectState::IDLE)
        .Value("BREAKING", DestroyableObjectState::BREAKING)
        .Value("DESTROY", DestroyableObjectState::DESTROY);
    R::Enum<CrashableObjectState>("Game.CrashableObjectState")
        .Value("IDLE", CrashableObjectState::IDLE)
        .Value("DESTROY", CrashableObjectState::DESTROY);
    R::Enum<FallDownObjectState>("Game.FallDownObjectState")
        .Value("IDLE", FallDownObjectState::IDLE)
        .Value("FALLING_DOWN", FallDownObjectState::FALLING_DOWN)
        .Value("DOWN", FallDownObjectState::DOWN);

    // Hit is IHitObject's; each kind declares it itself.
    using D = DestroyableObject;
    Engine::DeclareComponent<D>("Game.DestroyableObject")
        .Base<Engine::Behaviour>()
        .Field<&D::state>("state")
        .Field<&D::colliders>("colliders")
        .Field<&D::renders>("renders")
        .Field<&D::audioSource>("audioSource")
        .Field<&D::animation>("animation")
        .Field<&D::destroyTime>("destroyTime")
        .Method<&D::Hit>("Hit", {"other", "animationTime", "playSound"});

    using C = CrashableObject;
    Engine::DeclareComponent<C>("Game.CrashableObject")
        .Base<Engine::Behaviour>()
        .Field<&C::state>("state")
        .Field<&C::body>("body")
        .Authored()
        .Field<&C::crash>("crash")
        .Authored()
        .Field<&C::audioSource>("audioSource")
        .Method<&C::Hit>("Hit", {"collider", "animationTime", "playSound"});

    using F = FallDownObject;
    Engine::DeclareComponent<F>("Game.FallDownObject")
        .Base<Engine::Behaviour>()
        .Field<&F::state>("state")
        .Field<&F::audioSource>("audioSource")
        .Field<&F::colliders>("colliders")
        .Field<&F::downDir>("downDir")
        .Field<&F::downSpeed>("downSpeed")
        .Field<&F::destroyTime>("destroyTime")
        .Method<&F::Hit>("Hit", {"other", "animationTime", "playSound"});

    using P = CapturePoint;
    Engine::DeclareComponent<P>("Game.CapturePoint")
        .Base<Engine::Behaviour>()
        .Field<&P::Circle>("Circle")
        .Field<&P::CircleMaterial>("CircleMaterial")
        .Field<&P::Line>("Line")
        .Field<&P::LineRenderers>("LineRenderers")
        .Field<&P::LineRendererMaterials>("LineRendererMaterials")
        .Method<&P::SetPosition>("SetPosition", {"x", "y", "z"})
        .Method<&P::SetColor>("SetColor", {"color"});
}

} // namespace Game
