/*
 * Keeps a list of named sounds on one game object and plays, stops, fades and removes them by
 * name. A call looks its name up in AudioSources and acts on the source in the record it finds. A
 * positive lerp writes a fade into that record and puts the same shared record into Lerping, which
 * Update walks to move the volume. Sources already on the object become known in Awake, those made
 * by AddAudioSource at once. A source can be destroyed elsewhere while its record stays listed, so
 * playing, stopping and fading check it first.
 */
#include "audio/AudioManager.h"
#include "engine/core/Debug.h"
#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/GameObject.h"

#include <algorithm>
#include <cmath>

namespace Game {

using Engine::AudioClip;
using Engine::AudioSource;

namespace {

// Gives the first exact match, or the list's end. It reads through every entry it passes, so
// neither list may hold a null record when this is called.
template <class List> auto FindByName(List& list, std::string_view name) {
    return std::find_if(list.begin(), list.end(), [&](const auto& c) { return c->name == name; });
}

} // namespace

// Registers the sources already on the object. Those with no clip or an unnamed clip are passed
// over, as there is no name to find them by. The init flag keeps a second call from registering
// them again, which would log a warning for each.
void AudioManager::Awake() {
    if (init) return;
    std::vector<AudioSource*> sources;
    gameObject()->GetComponents(sources);
    for (AudioSource* source : sources)
        if (source->clip && !source->clip->name().empty()) Register(source->clip->name(), source);
    init = true;
}

void AudioManager::Register(const std::string& name, AudioSource* source) {
    if (FindByName(AudioSources, name) != AudioSources.end()) {
        // The first source keeps the name; the second still exists but is not reachable by name.
        Engine::Debug::LogWarningFormat("AudioManager: sound already registered, second source ignored: {}",
                                        name);
        return;
    }
    AudioSources.push_back(std::make_shared<AudioConfig>(name, Engine::Ref<AudioSource>(source)));
}

// Null means either an unknown name or a record whose source is gone. The pointer is borrowed from
// the list and may dangle once the record is unregistered.
AudioConfig* AudioManager::Usable(std::string_view name) const {
    auto it = FindByName(AudioSources, name);
    if (it == AudioSources.end() || !(*it)->source) return nullptr;
    return it->get();
}

AudioClip* AudioManager::GetAudioClip(std::string_view clipName) const {
    for (const auto& clip : AudioClips)
        if (clip && clip->name() == clipName) return clip.get();
    return nullptr;
}

std::vector<std::string> AudioManager::GetAudioNames() const {
    std::vector<std::string> names;
    names.reserve(AudioSources.size());
    for (const auto& config : AudioSources)
        names.push_back(config->name);
    return names;
}

// Unlike Usable, this does not check the source, so the record returned may refer to one that has
// been destroyed.
std::shared_ptr<AudioConfig> AudioManager::GetAudioSource(std::string_view name) const {
    auto it = FindByName(AudioSources, name);
    return it == AudioSources.end() ? nullptr : *it;
}

// The source returned may be one that Register turned away, so a non-null result does not prove
// that the clip's name now leads to it.
AudioSource* AudioManager::AddAudioSource(AudioClip* clip, float volume, float pitch, bool playOnWake,
                                          bool loop) {
    if (!clip) return nullptr;
    auto* source = gameObject()->AddComponent<AudioSource>();
    source->clip = clip;
    source->pitch = pitch;
    source->SetVolume(volume);
    source->playOnAwake = playOnWake;
    source->loop = loop;
    Register(clip->name(), source);
    return source;
}

// Needs a live source. The fade starts from the current volume, so replacing one midway causes no
// jump: a rise that has reached 0.4 turns into a fall from 0.4. This only fills in the record;
// StartFade makes Update act on it.
void AudioManager::SetFade(AudioConfig& config, float volume, float lerp) {
    config.fromvolume = config.source->volume();
    // A source holds 0 to 1; a target outside could never be reached and the fade would never end.
    config.tovolume = Engine::Mathf::Clamp01(volume);
    config.lerp = lerp;
    config.lerptime = 0.0f;
}

void AudioManager::StartFade(const std::shared_ptr<AudioConfig>& config) {
    // A second fade of the same sound has already updated the shared record in place: one entry suffices.
    if (FindByName(Lerping, config->name) == Lerping.end()) Lerping.push_back(config);
}

// Leaves the source at the volume the fade had reached; both callers set the new one right after.
void AudioManager::CancelFade(AudioConfig& config) {
    auto it = FindByName(Lerping, config.name);
    if (it == Lerping.end()) return;
    Lerping.erase(it);
    config.lerp = 0.0f;
    config.lerptime = 0.0f;
}

// Changes a sound without starting it. A volume of 0 behaves differently with a fade: Update stops
// the source at the end, whereas without one this method only sets the volume.
void AudioManager::AudioSetting(std::string_view name, float volume, float pitch, bool playOnWake, bool loop,
                                float lerp) {
    AudioConfig* config = Usable(name);
    if (!config) return;
    AudioSource& source = *config->source;
    if (lerp > 0.0f) {
        SetFade(*config, volume, lerp);
        // Lerping shares ownership of its records, so the shared pointer is fetched here in place
        // of the plain one from Usable.
        StartFade(GetAudioSource(name));
    } else {
        // A volume set now wins over a fade that would overwrite it on the next frame.
        CancelFade(*config);
        source.SetVolume(volume);
    }
    source.pitch = pitch;
    source.playOnAwake = playOnWake;
    source.loop = loop;
}

void AudioManager::PlaySound(std::string_view name, float volume, float pitch, bool loop, bool interrupt,
                             bool stopOther, float lerp) {
    if (!Usable(name)) return;
    // Comes after the name check, so an unknown name silences nothing. It stops this sound as
    // well, which therefore starts afresh below even when interrupt is false.
    if (stopOther) StopAllSound();
    std::shared_ptr<AudioConfig> config = GetAudioSource(name);
    AudioSource& source = *config->source;
    if (lerp > 0.0f) {
        SetFade(*config, volume, lerp);
    } else {
        CancelFade(*config);
        source.SetVolume(volume);
    }
    source.pitch = pitch;
    source.loop = loop;
    if (source.isPlaying()) {
        // A sound that is playing and may not be interrupted is not restarted, but it has already
        // taken the new pitch and loop.
        if (!interrupt) return;
        source.Stop();
    }
    PlayEx(config);
}

// Takes the fade from the record itself: a positive lerp queues it with the volumes and elapsed
// time found there. It is also open to scripts through reflection, which may pass a null record.
void AudioManager::PlayEx(const std::shared_ptr<AudioConfig>& config) {
    if (!config || !config->source) return;
    if (config->lerp > 0.0f) StartFade(config);
    config->source->Play();
}

void AudioManager::StopSound(std::string_view name, float lerp) {
    AudioConfig* config = Usable(name);
    if (!config) return;
    if (lerp <= 0.0f) {
        config->source->Stop();
        return;
    }
    // The source goes on playing while it fades; Update stops it once the volume gets within 0.01
    // of zero.
    SetFade(*config, 0.0f, lerp);
    StartFade(GetAudioSource(name));
}

void AudioManager::StopAllSound() {
    // Running fades stay and go on acting on the stopped sources.
    for (const auto& config : AudioSources)
        if (config->source) config->source->Stop();
}

void AudioManager::Unregister(std::string_view name) {
    // The record has to leave both lists. An entry left in Lerping would keep it alive, and Update
    // would go on changing its volume.
    auto fading = FindByName(Lerping, name);
    if (fading != Lerping.end()) Lerping.erase(fading);
    auto it = FindByName(AudioSources, name);
    if (it != AudioSources.end()) AudioSources.erase(it);
}

bool AudioManager::RemoveAudioSource(std::string_view name) {
    AudioConfig* config = Usable(name);
    if (!config) return false;
    // Copied first, because Unregister may release the last owner of the record and leave config
    // dangling.
    Engine::Ref<AudioSource> source = config->source;
    source->Stop();
    Unregister(name);
    Engine::Object::Destroy(source.get());
    return true;
}

void AudioManager::DestroyAll() {
    std::vector<std::shared_ptr<AudioConfig>> all;
    // Empties the manager before any source is stopped or destroyed. The init flag stays set, so a
    // later Awake registers nothing.
    all.swap(AudioSources);
    Lerping.clear();
    for (const auto& config : all) {
        if (!config->source) continue;
        config->source->Stop();
        Engine::Object::Destroy(config->source.get());
    }
}

bool AudioManager::IsFading(std::string_view name) const {
    return FindByName(Lerping, name) != Lerping.end();
}

// Moves each fade by one frame. From 0.2 to 1.0 over 2 s with frames of 0.5 s, the volume goes
// 0.4, 0.6, 0.8, 1.0, and the next call finds the target reached and removes the entry. Each
// volume is worked out from fromvolume, so one set from outside during a fade is overwritten.
void AudioManager::Update() {
    if (Lerping.empty()) return;
    const float dt = Engine::Time::deltaTime();
    for (auto& config : Lerping) {
        AudioSource* source = config->source.get();
        if (!source) {
            // Destroyed from outside while fading: the entry just leaves.
            config->lerp = config->lerptime = 0.0f;
            // Only marked here, since erasing would invalidate the loop. The marks are swept out
            // before returning, because FindByName cannot cope with null entries.
            config = nullptr;
            continue;
        }
        if (std::fabs(source->volume() - config->tovolume) < 0.01f) {
            // Close enough to be over; the sound ends at the volume asked for, not a hundredth short.
            source->SetVolume(config->tovolume);
            config->lerp = config->lerptime = 0.0f;
            if (config->tovolume == 0.0f) source->Stop();
            config = nullptr;
            continue;
        }
        config->lerptime += dt;
        // A length of zero or less would make the division meaningless, so such a fade goes
        // straight to its target.
        const float t = config->lerp > 0.0f ? Engine::Mathf::Clamp01(config->lerptime / config->lerp) : 1.0f;
        source->SetVolume(config->fromvolume + (config->tovolume - config->fromvolume) * t);
    }
    std::erase(Lerping, nullptr);
}

namespace R = Engine::Reflect;

// Makes the record usable from reflection, with its fade fields open to reading and writing. The
// constructor wraps the plain source pointer in a Ref.
ENGINE_DECLARE(AudioConfig) {
    R::Record<AudioConfig>("Game.AudioConfig")
        .Constructor([](std::string name, AudioSource* source) {
            return std::make_shared<AudioConfig>(std::move(name), Engine::Ref<AudioSource>(source));
        })
        .Field<&AudioConfig::name>("name")
        .Field<&AudioConfig::source>("source")
        .Field<&AudioConfig::fromvolume>("fromvolume")
        .Field<&AudioConfig::tovolume>("tovolume")
        .Field<&AudioConfig::lerp>("lerp")
        .Field<&AudioConfig::lerptime>("lerptime");
}

ENGINE_DECLARE(AudioManager) {
    using M = AudioManager;
    R::Class<M>("Game.AudioManager")
        .Base<Engine::Behaviour>()
        .Factory([](void* go) -> void* { return static_cast<Engine::GameObject*>(go)->AddComponent<M>(); })
        .Property(
            "AudioClips",
            [](const M& m) {
                // The getter hands out a copy in list order, null entries included, so changing it
                // does not affect the manager. The setter replaces the whole list.
                std::vector<AudioClip*> clips;
                for (const auto& c : m.AudioClips)
                    clips.push_back(c.get());
                return clips;
            },
            [](M& m, std::vector<AudioClip*> clips) { m.AudioClips.assign(clips.begin(), clips.end()); })
        .Authored()
        .Method<&M::GetAudioClip>("GetAudioClip", {"clipName"})
        .Method<&M::GetAudioNames>("GetAudioNames")
        .Method<&M::AddAudioSource>("AddAudioSource", {"clip", "volume", "pitch", "playOnWake", "loop"})
        .Method<&M::GetAudioSource>("GetAudioSource", {"name"})
        .Method<&M::AudioSetting>("AudioSetting", {"name", "volume", "pitch", "playOnWake", "loop", "lerp"})
        .Method<&M::PlaySound>("PlaySound",
                               {"name", "volume", "pitch", "loop", "interrupt", "stopOther", "lerp"})
        .Method<&M::PlayEx>("PlayEx", {"config"})
        .Method<&M::StopSound>("StopSound", {"name", "lerp"})
        .Method<&M::StopAllSound>("StopAllSound")
        .Method<&M::RemoveAudioSource>("RemoveAudioSource", {"name"})
        .Method<&M::DestroyAll>("DestroyAll");
}

} // namespace Game
