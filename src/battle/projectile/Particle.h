#pragma once

#include "engine/core/Ref.h"
#include "engine/scene/Behaviour.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {
class Animator;
class AudioSource;
class ParticleSystem;
class Transform;
} // namespace Engine

namespace Game {

// The pooled wrapper of a visual effect: starts and stops every particle system and animator below it,
// can stick to a moving object, and plays its sounds by clip name.
class Particle : public Engine::Behaviour {
public:
    // Whose position the effect copies every frame (rotation is not copied); absent by default.
    Engine::Ref<Engine::Transform> follow;
    // The particle system on the effect's own object, if any.
    Engine::Ref<Engine::ParticleSystem> mainParticle;
    // Every particle system on the object and below, inactive ones included.
    std::vector<Engine::Ref<Engine::ParticleSystem>> paticles;
    // Every animator on the object and below, inactive ones included.
    std::vector<Engine::Ref<Engine::Animator>> animators;
    // Sounds of the object itself by clip name.
    std::map<std::string, Engine::Ref<Engine::AudioSource>, std::less<>> AudioSources;

    // Fixes the shaders, registers the sounds (a clip name used twice is an error naming both sources),
    // collects the systems and animators and stops them; returns the main particle system or null.
    Engine::ParticleSystem* Init();
    void SetFollow(Engine::Transform* follow);
    // Plays every system; sets every animator's bool "Start".
    void ParticleStart();
    // Stops every system, clearing its particles at once; clears every animator's bool "Start".
    void ParticleStop();
    // Plays, or stops and clears, every collected particle system.
    void SetParticleSystem(bool enable);

    // Null when no sound has that name.
    Engine::AudioSource* GetAudioSource(std::string_view name) const;
    // A name not registered does nothing.
    void PlaySound(std::string_view name, float volume, float pitch, bool loop, bool interrupt,
                   bool stopOther);
    void StopSound(std::string_view name);
    void StopAllSounds();

    // Follows after everything else has moved this frame.
    void LateUpdate() override;
    // A copy keeps what Init collected, pointed at its own systems, animators and sounds.
    void CopyUnauthored(const Engine::Component& original, const Engine::ObjectRemap& remap) override;

private:
    void SetUpAudioSource();
    void SetAnimatorsStart(bool value);
};

} // namespace Game
