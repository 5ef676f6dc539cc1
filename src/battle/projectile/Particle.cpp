/*
 * Init walks the object once and fills the system list, the animator list and the table of sounds
 * by clip name. Starting, stopping and playing then work from those collections alone, so a
 * component added below the effect later is not picked up until Init runs again. Entries are weak
 * in effect: a collected object may be destroyed while its entry stays, which is why the loops
 * test each reference before using it. A copy receives the same collections through CopyUnauthored
 * and needs no Init of its own.
 */
#include "battle/projectile/Particle.h"

#include "engine/anim/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/render/ParticleSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "util/GameUtil.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace Game {

namespace {

// assign replaces the old contents, so a second Init does not list a component twice.
template <class T> void CollectBelow(const Engine::Component& root, std::vector<Engine::Ref<T>>& out) {
    std::vector<T*> found;
    root.GetComponentsInChildren<T>(true, found);
    out.assign(found.begin(), found.end());
}

// Absent entries are left in place, so the copy's list keeps the length and order of the
// original's.
template <class T> void Remap(std::vector<Engine::Ref<T>>& refs, const Engine::ObjectRemap& remap) {
    for (Engine::Ref<T>& ref : refs)
        if (ref) ref = remap.MapAs(ref.get());
}

} // namespace

Engine::ParticleSystem* Particle::Init() {
    GameUtil::FixShaders(gameObject());
    SetUpAudioSource();
    CollectBelow(*this, paticles);
    CollectBelow(*this, animators);
    mainParticle = GetComponent<Engine::ParticleSystem>();
    // Has to come after the systems are collected: SetParticleSystem walks that list and would
    // otherwise miss them.
    SetParticleSystem(false);
    return mainParticle.get();
}

void Particle::SetUpAudioSource() {
    AudioSources.clear();
    std::vector<Engine::AudioSource*> sources;
    GetComponents<Engine::AudioSource>(sources);
    for (Engine::AudioSource* source : sources) {
        // A source without a named clip cannot be looked up, so it is left out of the table and
        // its enabled state is not changed.
        if (!source->clip || source->clip->name().empty()) continue;
        const std::string& clipName = source->clip->name();
        if (const auto it = AudioSources.find(clipName); it != AudioSources.end()) {
            const auto& all = gameObject()->components();
            const auto at = [&](const Engine::Component* c) {
                return std::find(all.begin(), all.end(), c) - all.begin();
            };
            // The places count components of every type, not just sounds: sources at places 2 and
            // 5 are reported as "components 2 and 5". The throw leaves Init before the systems and
            // animators are collected.
            throw std::runtime_error(fmt::format(
                "Particle.Init: two sound sources of '{}' play the clip '{}' (components {} and {})", name(),
                clipName, at(it->second.get()), at(source)));
        }
        // Registered sources rest disabled; StopSound and StopAllSounds return them to this same
        // state.
        source->SetEnabled(false);
        AudioSources.emplace(clipName, source);
    }
}

void Particle::SetFollow(Engine::Transform* target) {
    follow = target;
}

// Every system below is in the list, so each is played or stopped alone: no walk of the children per call.
void Particle::SetParticleSystem(bool enable) {
    for (const Engine::Ref<Engine::ParticleSystem>& system : paticles) {
        if (!system) continue;
        if (enable)
            system->Play(false);
        else
            system->Stop(false, Engine::ParticleSystemStopBehavior::StopEmittingAndClear);
    }
}

void Particle::SetAnimatorsStart(bool value) {
    // Animators whose controller has no bool "Start" are passed over, so effects may mix both
    // kinds.
    for (const Engine::Ref<Engine::Animator>& animator : animators)
        if (animator && GameUtil::HasParameterOfType(animator.get(), "Start",
                                                     Engine::AnimatorControllerParameterType::Bool))
            animator->SetBool("Start", value);
}

void Particle::ParticleStart() {
    SetParticleSystem(true);
    SetAnimatorsStart(true);
}

void Particle::ParticleStop() {
    SetParticleSystem(false);
    SetAnimatorsStart(false);
}

void Particle::LateUpdate() {
    // A followed object that is destroyed reads as absent: the effect stays where it was.
    if (const Engine::Transform* target = follow.get()) transform()->SetPosition(target->position());
}

// Also null when the name is registered but its source has been destroyed.
Engine::AudioSource* Particle::GetAudioSource(std::string_view name) const {
    const auto it = AudioSources.find(name);
    return it == AudioSources.end() ? nullptr : it->second.get();
}

void Particle::PlaySound(std::string_view name, float volume, float pitch, bool loop, bool interrupt,
                         bool stopOther) {
    // Tested before StopAllSounds, so an unknown name does not silence the sounds already playing.
    if (!GetAudioSource(name)) return;
    // This stops and disables the requested source as well, so with stopOther it starts over
    // whatever interrupt says.
    if (stopOther) StopAllSounds();
    GameUtil::PlaySound(GetAudioSource(name), loop, volume, pitch, interrupt);
}

void Particle::StopSound(std::string_view name) {
    if (Engine::AudioSource* source = GetAudioSource(name)) {
        source->Stop();
        source->SetEnabled(false);
    }
}

void Particle::StopAllSounds() {
    for (const auto& [clipName, source] : AudioSources)
        if (source) {
            source->Stop();
            source->SetEnabled(false);
        }
}

void Particle::CopyUnauthored(const Engine::Component& original, const Engine::ObjectRemap& remap) {
    Behaviour::CopyUnauthored(original, remap);
    const auto& o = static_cast<const Particle&>(original);
    follow = o.follow ? remap.MapAs(o.follow.get()) : nullptr;
    mainParticle = o.mainParticle ? remap.MapAs(o.mainParticle.get()) : nullptr;
    paticles = o.paticles;
    Remap(paticles, remap);
    animators = o.animators;
    Remap(animators, remap);
    AudioSources.clear();
    // A destroyed source keeps its name with an empty reference, which GetAudioSource reports as
    // null.
    for (const auto& [clipName, source] : o.AudioSources)
        AudioSources.emplace(clipName, source ? remap.MapAs(source.get()) : nullptr);
}

} // namespace Game
