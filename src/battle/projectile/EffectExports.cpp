// The effect components as scripts and content see them.
#include "battle/projectile/Parachute.h"
#include "battle/projectile/ParachuteState.h"
#include "battle/projectile/Particle.h"
#include "battle/projectile/ParticleSystemReverseSimulationSuperSimple.h"
#include "engine/audio/AudioSource.h"
#include "engine/reflect/Declare.h"
#include "engine/render/ParticleSystem.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/Transform.h"
#include "script/Callbacks.h"

namespace Game {

namespace R = Engine::Reflect;

ENGINE_DECLARE(EffectExports) {
    // The effect's collected systems, animators and sounds stay internal.
    using P = Particle;
    // No field is declared, so scripts reach the sounds by clip name through these methods.
    Engine::DeclareComponent<P>("Game.Particle")
        .Base<Engine::Behaviour>()
        .Method<&P::Init>("Init")
        .Method<&P::SetFollow>("SetFollow", {"follow"})
        .Method<&P::ParticleStart>("ParticleStart")
        .Method<&P::ParticleStop>("ParticleStop")
        .Method<&P::PlaySound>("PlaySound", {"name", "volume", "pitch", "loop", "interrupt", "stopOther"})
        .Method<&P::StopSound>("StopSound", {"name"})
        .Method<&P::StopAllSounds>("StopAllSounds")
        .Method<&P::GetAudioSource>("GetAudioSource", {"name"});

    // The strings are what scripts see and are separate from the C++ names: renaming an enumerator
    // leaves the script name alone, and a new state needs its own line here.
    R::Enum<ParachuteState>("Game.ParachuteState")
        .Value("FALLING", ParachuteState::FALLING)
        .Value("DISAPPEAR", ParachuteState::DISAPPEAR);

    using D = Parachute;
    // Authored applies to the field just before it, so here only DownSpeed is authored. State,
    // Position, TargetPositionY and callback are visible but not authored, and a field inserted
    // between DownSpeed and its mark would take the mark over. The names given for Set must follow
    // the order of its parameters.
    Engine::DeclareComponent<D>("Game.Parachute")
        .Base<Engine::Behaviour>()
        .Field<&D::State>("State")
        .Field<&D::DownSpeed>("DownSpeed")
        .Authored()
        .Field<&D::Position>("Position")
        .Field<&D::TargetPositionY>("TargetPositionY")
        .Field<&D::callback>("callback")
        .Method<&D::Set>(
            "Set", {"downSpeed", "startPositionX", "startPositionY", "startPositionZ", "targetPositionY"});

    // Runs by itself once enabled; content sets its times.
    using S = ParticleSystemReverseSimulationSuperSimple;
    // Three of the four fields are authored; simulationTimes is visible without being authored. No
    // method is declared, so scripts can affect it only through these fields and what the base
    // offers.
    Engine::DeclareComponent<S>("Game.ParticleSystemReverseSimulationSuperSimple")
        .Base<Engine::Behaviour>()
        .Field<&S::particleSystems>("particleSystems")
        .Authored()
        .Field<&S::simulationTimes>("simulationTimes")
        .Field<&S::startTime>("startTime")
        .Authored()
        .Field<&S::simulationSpeedScale>("simulationSpeedScale")
        .Authored();
}

} // namespace Game
