/*
 * Simulates playback by the clock, without producing sound. Play, Pause, Stop and the delay set a
 * small state that Update advances each time it runs, using unscaled time and the pitch. One-shots
 * live in their own list and run independently of the main clip. The listener's global pause
 * freezes both. The declarations at the end expose the source, clip and listener to scripts and
 * content.
 */
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioListener.h"
#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"

#include <fmt/format.h>

#include <cmath>
#include <stdexcept>

namespace Engine {

void AudioSource::SetVolume(float value) {
    _volume = Mathf::Clamp01(value);
}

void AudioSource::SetTime(float seconds) {
    const float length = clip ? clip->length() : 0.0f;
    // Written as a negated range test so that NaN is refused too. Both ends are allowed, and
    // without a clip only 0 is.
    if (!(seconds >= 0.0f && seconds <= length))
        throw std::invalid_argument(
            fmt::format("AudioSource '{}': time must be in [0, {}] (the clip's length), got {}", name(),
                        length, seconds));
    _time = seconds;
}

int AudioSource::timeSamples() const {
    // Multiplies in double, because a float cannot hold every whole number above 16777216, about
    // 380 seconds at 44100 Hz. 1.5 seconds at that rate gives 66150.
    return clip ? static_cast<int>(static_cast<double>(_time) * clip->frequency()) : 0;
}

// Always restarts from the beginning and clears a pause or a pending delay. Without a clip the
// source ends up not playing.
void AudioSource::Play() {
    _time = 0.0f;
    _delay = 0.0f;
    _paused = false;
    _playing = static_cast<bool>(clip);
}

void AudioSource::PlayDelayed(float delay) {
    Play();
    // Must follow Play, which resets the delay to zero. Negative delays count as none.
    _delay = std::max(0.0f, delay);
}

// Update also calls this when a clip that does not loop runs out, so the time reads 0 after the
// end.
void AudioSource::Stop() {
    _playing = false;
    _paused = false;
    _time = 0.0f;
    _delay = 0.0f;
}

void AudioSource::Pause() {
    // Has no effect on a stopped source. _playing stays set, so UnPause resumes at the kept time.
    if (_playing) _paused = true;
}

void AudioSource::UnPause() {
    _paused = false;
}

void AudioSource::PlayOneShot(AudioClip* shot, float /*volumeScale*/) {
    // Does not touch _playing or _time, so shots can overlap each other and the main clip. A null
    // clip or an inactive source is ignored.
    if (shot && isActiveAndEnabled()) _shots.push_back(Shot{Ref<AudioClip>(shot), 0.0f});
}

void AudioSource::OnEnable() {
    if (playOnAwake && clip) Play();
}

// Shots are dropped as well, so nothing resumes halfway when the source is enabled again.
void AudioSource::OnDisable() {
    Stop();
    _shots.clear();
}

void AudioSource::Update() {
    if (AudioListener::pause()) return;
    // The absolute value means a negative pitch still moves the time forward; a pitch of 0 holds
    // it.
    float dt = Time::unscaledDeltaTime() * std::fabs(pitch);
    // Shots advance before the early return below, so they finish even when the main clip is
    // stopped or paused. The index stays put after an erase because the next shot moves into that
    // slot.
    for (std::size_t i = 0; i < _shots.size();) {
        _shots[i].time += dt;
        // A clip unloaded meanwhile ends its shot.
        if (!_shots[i].clip || _shots[i].time >= _shots[i].clip->length())
            _shots.erase(_shots.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    if (!_playing || _paused || !clip) return;
    if (_delay > 0.0f) {
        // Only the part of the step left after the delay plays: with 0.1 s of delay and a step of
        // 0.25 s, the clip advances by 0.15 s.
        const float waited = std::min(_delay, dt);
        _delay -= waited;
        dt -= waited;
    }
    _time += dt;
    const float length = clip->length();
    if (_time < length) return;
    // fmod keeps the overshoot, so a 2 s clip at 2.3 s continues at 0.3 s. The length test avoids
    // fmod by zero, which gives NaN; an empty clip stops instead.
    if (loop && length > 0.0f)
        _time = std::fmod(_time, length);
    else
        Stop();
}

namespace R = Reflect;

ENGINE_DECLARE(AudioRolloffMode) {
    R::Enum<AudioRolloffMode>("Engine.AudioRolloffMode")
        .Value("Logarithmic", AudioRolloffMode::Logarithmic)
        .Value("Linear", AudioRolloffMode::Linear)
        .Value("Custom", AudioRolloffMode::Custom);
}

// Settings are marked Authored so that content may set them; the playback state (isPlaying, time,
// timeSamples) is not. The clip goes through lambdas that convert between its reference and a
// plain pointer.
ENGINE_DECLARE(AudioSource) {
    DeclareComponent<AudioSource>("Engine.AudioSource")
        .Base<Behaviour>()
        .Property<&Behaviour::enabled, &Behaviour::SetEnabled>("enabled")
        .Authored()
        .Property(
            "clip", [](const AudioSource& s) { return s.clip.get(); },
            [](AudioSource& s, AudioClip* c) { s.clip = c; })
        .Authored()
        .Property<&AudioSource::volume, &AudioSource::SetVolume>("volume")
        .Authored()
        .Field<&AudioSource::pitch>("pitch")
        .Authored()
        .Field<&AudioSource::loop>("loop")
        .Authored()
        .Field<&AudioSource::playOnAwake>("playOnAwake")
        .Authored()
        .Field<&AudioSource::mute>("mute")
        .Authored()
        .Field<&AudioSource::minDistance>("minDistance")
        .Authored()
        .Field<&AudioSource::maxDistance>("maxDistance")
        .Authored()
        .Field<&AudioSource::spatialBlend>("spatialBlend")
        .Authored()
        .Field<&AudioSource::priority>("priority")
        .Authored()
        .Field<&AudioSource::rolloffMode>("rolloffMode")
        .Authored()
        .Property<&AudioSource::isPlaying>("isPlaying")
        .Property<&AudioSource::time, &AudioSource::SetTime>("time")
        .Property<&AudioSource::timeSamples>("timeSamples")
        .Method<&AudioSource::Play>("Play")
        .Method<&AudioSource::PlayDelayed>("PlayDelayed", {"delay"})
        .Method<&AudioSource::Stop>("Stop")
        .Method<&AudioSource::Pause>("Pause")
        .Method<&AudioSource::UnPause>("UnPause")
        .Method("PlayOneShot", [](AudioSource& s, AudioClip* c) { s.PlayOneShot(c); })
        .Method("PlayOneShot",
                [](AudioSource& s, AudioClip* c, float volumeScale) { s.PlayOneShot(c, volumeScale); });
}

ENGINE_DECLARE(AudioClip) {
    R::Class<AudioClip>("Engine.AudioClip")
        .Base<Object>()
        .NoFactory()
        .Property<&AudioClip::length>("length")
        .Property<&AudioClip::frequency>("frequency")
        .Property<&AudioClip::channels>("channels")
        .Property<&AudioClip::samples>("samples")
        // A clip made by a script lives until Object.Destroy(clip), as other objects made at run time.
        .Static(
            "Create",
            [](std::string_view name, int lengthSamples, int channels, int frequency) {
                // Checked here because the constructor stores its arguments unchecked.
                if (lengthSamples < 0 || channels < 1 || frequency < 1)
                    throw std::invalid_argument(fmt::format(
                        "AudioClip.Create: lengthSamples {}, channels {} and frequency {} must be positive",
                        lengthSamples, channels, frequency));
                return new AudioClip(std::string(name), channels, frequency, lengthSamples);
            },
            {"name", "lengthSamples", "channels", "frequency"});
}

ENGINE_DECLARE(AudioListener) {
    DeclareComponent<AudioListener>("Engine.AudioListener")
        .Base<Behaviour>()
        .Property<&Behaviour::enabled, &Behaviour::SetEnabled>("enabled")
        .Authored()
        .StaticProperty<&AudioListener::volume, &AudioListener::SetVolume>("volume")
        .StaticProperty<&AudioListener::pause, &AudioListener::SetPause>("pause");
}

} // namespace Engine
