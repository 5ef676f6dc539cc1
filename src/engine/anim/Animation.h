#pragma once

#include "engine/anim/AnimationClip.h"
#include "engine/scene/Behaviour.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// One clip's playback in a legacy animation player.
struct AnimationState {
    std::shared_ptr<AnimationClip> clip;
    std::string name;
    float time = 0.0f;
    float speed = 1.0f;
    float weight = 1.0f;
    bool enabled = false; // playing
    WrapMode wrapMode = WrapMode::Default;
    float length() const { return clip ? clip->length() : 0.0f; }
    float normalizedTime() const { return length() > 0.0f ? time / length() : 0.0f; }
};

// The legacy animation player: clips by name, one playing at a time (Play stops the others). A clip that
// neither loops nor ping-pongs stops at its end (ClampForever keeps it playing at the last frame).
class Animation : public Behaviour {
public:
    std::shared_ptr<AnimationClip> clip; // the default clip
    bool playAutomatically = true;
    WrapMode wrapMode = WrapMode::Default;

    // Adds or replaces the clip under `name`. Throws std::invalid_argument when the clip is null.
    void AddClip(std::shared_ptr<AnimationClip> clip, std::string name);
    void RemoveClip(std::string_view name);
    int GetClipCount() const { return static_cast<int>(_states.size()); }
    // Null when there is no clip of that name.
    AnimationState* operator[](std::string_view name);
    AnimationState* GetState(std::string_view name) { return (*this)[name]; }
    // Throws std::out_of_range unless 0 <= index < GetClipCount().
    AnimationState* GetStateAt(int index);

    // The default clip; false when there is none.
    bool Play();
    // False (and nothing changes) when there is no clip of that name.
    bool Play(std::string_view name);
    bool CrossFade(std::string_view name, float /*fadeLength*/ = 0.3f) { return Play(name); }
    void Stop();
    void Stop(std::string_view name);
    bool isPlaying() const;
    bool IsPlaying(std::string_view name) const;
    void Rewind(std::string_view name);
    void Sample() {}

    void Start() override;
    void Update() override;
    void OnDisable() override { Stop(); }
    // The states as they stand (names given to clips, times, speeds, weights), not only the authored clips.
    void CopyUnauthored(const Component& original, const ObjectRemap&) override {
        _states = static_cast<const Animation&>(original)._states;
    }

private:
    AnimationState* Ensure(const std::shared_ptr<AnimationClip>& clip);
    std::vector<AnimationState> _states;
};

} // namespace Engine
