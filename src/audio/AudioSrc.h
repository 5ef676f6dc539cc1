#pragma once

#include "engine/audio/AudioSource.h"
#include "engine/core/Ref.h"
#include "engine/scene/Behaviour.h"

#include <functional>
#include <string_view>

namespace Game {

class AudioManager;

// Called by an emitter once its play time has run out.
using AudioSoundOver = std::function<void()>;

// A positional sound emitter: moved to a point, it plays a clip of the audio manager's list and reports
// when the requested duration (scaled game time) has run out, whatever the clip's own length.
class AudioSrc : public Engine::Behaviour {
public:
    AudioSrc() = default;

    Engine::Ref<Engine::AudioSource> source;
    AudioSoundOver overcallback;
    // Seconds of play time; 0 or less: no timing runs.
    float duration = 0.0f;
    float time = 0.0f;

    void Init(AudioSoundOver callback);
    void PlaySound(std::string_view clipName, float duration, float volume, float pitch, bool loop,
                   bool interrupt, float posX, float posY, float posZ, float maxDistance);
    void StopSound();

    void Update() override;
    void OnDestroy() override;
    // The callback belongs to whoever called Init on the original; a copy starts without one.
    void CopyUnauthored(const Engine::Component& original, const Engine::ObjectRemap& remap) override;

    // Where emitters find the manager whose clip list they play from (the application's registry); null
    // until the start-up sets it, and then emitters play nothing.
    using ManagerLookup = AudioManager* (*)();
    static void SetManagerLookup(ManagerLookup lookup) { s_lookup = lookup; }

private:
    static inline ManagerLookup s_lookup = nullptr;
};

} // namespace Game
