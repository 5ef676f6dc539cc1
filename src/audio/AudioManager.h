#pragma once

#include "audio/AudioConfig.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/Behaviour.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Game {

// Plays the non-positional sounds by name. Each audio source on the manager's object is one sound, named
// after its clip; fades run over scaled game time. Names that are not registered and sources that were
// destroyed are ignored by every operation.
class AudioManager : public Engine::Behaviour {
public:
    // A copy (Instantiate) registers its own object's sources when it wakes; only the authored clip list is
    // copied.
    AudioManager() = default;

    // Authored: the clips positional emitters may play, in lookup order.
    // Held by handle: a clip whose archive is unloaded with its objects reads as absent.
    std::vector<Engine::Ref<Engine::AudioClip>> AudioClips;

    // The first clip of that name in AudioClips, or null.
    Engine::AudioClip* GetAudioClip(std::string_view clipName) const;
    // The registered names in registration order.
    std::vector<std::string> GetAudioNames() const;
    // A new source on this object, registered under the clip's name; null without a clip.
    Engine::AudioSource* AddAudioSource(Engine::AudioClip* clip, float volume, float pitch, bool playOnWake,
                                        bool loop);
    std::shared_ptr<AudioConfig> GetAudioSource(std::string_view name) const;
    void AudioSetting(std::string_view name, float volume, float pitch, bool playOnWake, bool loop,
                      float lerp);
    void PlaySound(std::string_view name, float volume, float pitch, bool loop, bool interrupt,
                   bool stopOther, float lerp);
    void PlayEx(const std::shared_ptr<AudioConfig>& config);
    void StopSound(std::string_view name, float lerp);
    void StopAllSound();
    bool RemoveAudioSource(std::string_view name);
    void DestroyAll();

    // Whether a fade of that name is running.
    bool IsFading(std::string_view name) const;

    void Awake() override;
    void Update() override;

private:
    // The record of a name whose source still exists, or null.
    AudioConfig* Usable(std::string_view name) const;
    void Register(const std::string& name, Engine::AudioSource* source);
    // Sets up a fade from the current volume; the record enters Lerping only through StartFade.
    static void SetFade(AudioConfig& config, float volume, float lerp);
    void StartFade(const std::shared_ptr<AudioConfig>& config);
    void CancelFade(AudioConfig& config);
    void Unregister(std::string_view name);

    bool init = false;
    // Registration order; one record per name.
    std::vector<std::shared_ptr<AudioConfig>> AudioSources;
    // The running fades in the order they began; the same records as in AudioSources.
    std::vector<std::shared_ptr<AudioConfig>> Lerping;
};

} // namespace Game
