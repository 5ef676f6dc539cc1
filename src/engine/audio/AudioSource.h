#pragma once

#include "engine/audio/AudioClip.h"
#include "engine/core/Ref.h"
#include "engine/scene/Behaviour.h"

#include <vector>

namespace Engine {

enum class AudioRolloffMode { Logarithmic, Linear, Custom };

// Plays a clip. Headless: the play position advances with each frame's unscaled time times the pitch
// (sound does not follow the time scale, as on a device, and holds while AudioListener::pause is set); a
// playing source that does not loop stops at the clip's end, a looping one wraps around. Disabling the
// source stops it; enabling it plays the clip when playOnAwake is set.
class AudioSource : public Behaviour {
public:
    // Absent once its archive is unloaded with its objects.
    Ref<AudioClip> clip;
    float volume() const { return _volume; }
    // Clamped to [0, 1].
    void SetVolume(float value);
    float pitch = 1.0f;
    bool loop = false;
    bool playOnAwake = true;
    bool mute = false;
    float minDistance = 1.0f;
    float maxDistance = 500.0f;
    float spatialBlend = 0.0f;
    int priority = 128;
    AudioRolloffMode rolloffMode = AudioRolloffMode::Logarithmic;

    bool isPlaying() const { return _playing && !_paused && static_cast<bool>(clip); }
    // Seconds into the clip.
    float time() const { return _time; }
    // Throws std::invalid_argument outside [0, clip length].
    void SetTime(float seconds);
    int timeSamples() const;

    // From the start (a paused source resumes from the beginning too). Nothing without a clip.
    void Play();
    // Starts after `delay` seconds of playback time.
    void PlayDelayed(float delay);
    void Stop();
    void Pause();
    void UnPause();
    // Plays a clip over whatever plays, at volume * volumeScale, without touching `clip` or `isPlaying`.
    void PlayOneShot(AudioClip* shot, float volumeScale = 1.0f);
    int oneShotsPlaying() const { return static_cast<int>(_shots.size()); }

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    // A copy plays on where the original was.
    void CopyUnauthored(const Component& original, const ObjectRemap&) override {
        const auto& o = static_cast<const AudioSource&>(original);
        _time = o._time;
        _delay = o._delay;
        _playing = o._playing;
        _paused = o._paused;
        _shots = o._shots;
    }

private:
    struct Shot {
        // Absent once its archive is unloaded with its objects.
        Ref<AudioClip> clip;
        float time;
    };
    float _volume = 1.0f;
    float _time = 0.0f;
    float _delay = 0.0f;
    bool _playing = false;
    bool _paused = false;
    std::vector<Shot> _shots;
};

} // namespace Engine
