/*
 * Moves an emitter to a world point, plays a named clip from the manager's list on its source and
 * counts down the requested duration apart from the sound itself. A source has to be in place
 * first, authored or found by Init, or PlaySound does nothing. Update then adds up scaled time and
 * reports the end through the stored callback, which is kept for later sounds.
 */
#include "audio/AudioSrc.h"
#include "audio/AudioManager.h"
#include "engine/loop/Time.h"
#include "engine/math/Vector3.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

#include <algorithm>

namespace Game {

void AudioSrc::Init(AudioSoundOver callback) {
    source = GetComponent<Engine::AudioSource>();
    overcallback = std::move(callback);
}

void AudioSrc::PlaySound(std::string_view clipName, float duration_, float volume, float pitch, bool loop,
                         bool interrupt, float posX, float posY, float posZ, float maxDistance) {
    AudioManager* manager = s_lookup ? s_lookup() : nullptr;
    if (!manager) return;
    Engine::AudioClip* clip = manager->GetAudioClip(clipName);
    // The checks up to here come before the first change, so an unknown clip leaves the current
    // sound, place and countdown as they were.
    if (!clip || !source) return;
    transform()->SetPosition(Engine::Vector3(posX, posY, posZ));
    time = 0.0f;
    // A negative duration becomes 0, which Update reads as no countdown: the clip plays and no
    // callback follows.
    duration = std::max(duration_, 0.0f);
    Engine::AudioSource& s = *source;
    s.clip = clip;
    s.SetEnabled(true);
    // Enabling may have run hooks of the source's object; the handle is checked again.
    if (!source) return;
    s.SetVolume(volume);
    s.pitch = pitch;
    s.loop = loop;
    s.maxDistance = maxDistance;
    if (s.isPlaying()) {
        // The new timing set above still runs.
        if (!interrupt) return;
        s.Stop();
    }
    s.Play();
}

void AudioSrc::StopSound() {
    if (!source) return;
    source->Stop();
    // The timing goes on: the sound-over callback still comes when the duration runs out.
    source->SetEnabled(false);
}

void AudioSrc::Update() {
    if (duration <= 0.0f) return;
    time += Engine::Time::deltaTime();
    if (time < duration) return;
    // Cleared before the callback, so a PlaySound made inside it keeps its new countdown. With a
    // duration of 0.5 and frames of 0.2, time reaches 0.6 on the third frame, which reports.
    time = duration = 0.0f;
    if (!overcallback) return;
    // The callback may call Init or destroy this emitter; it runs from a copy.
    AudioSoundOver callback = overcallback;
    callback();
}

void AudioSrc::OnDestroy() {
    overcallback = nullptr;
}

void AudioSrc::CopyUnauthored(const Engine::Component& original, const Engine::ObjectRemap&) {
    const auto& o = static_cast<const AudioSrc&>(original);
    // A copy made 1 second into 3 has 2 seconds left, and reports their end only if Init has given
    // it a callback by then.
    duration = o.duration;
    time = o.time;
}

namespace R = Engine::Reflect;

ENGINE_DECLARE(AudioSrc) {
    R::Class<AudioSrc>("Game.AudioSrc")
        .Base<Engine::Behaviour>()
        .Factory(
            [](void* go) -> void* { return static_cast<Engine::GameObject*>(go)->AddComponent<AudioSrc>(); })
        .Field<&AudioSrc::source>("source")
        .Authored()
        .Field<&AudioSrc::overcallback>("overcallback")
        .Field<&AudioSrc::duration>("duration")
        .Field<&AudioSrc::time>("time")
        .Method<&AudioSrc::Init>("Init", {"overcallback"})
        .Method<&AudioSrc::PlaySound>("PlaySound", {"clipName", "duration", "volume", "pitch", "loop",
                                                    "interrupt", "posX", "posY", "posZ", "maxDistance"})
        .Method<&AudioSrc::StopSound>("StopSound");
}

} // namespace Game
