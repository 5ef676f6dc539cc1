#include "engine/anim/Animation.h"
#include "engine/loop/Time.h"

#include <fmt/format.h>

#include <cmath>
#include <stdexcept>

namespace Engine {

AnimationClip::AnimationClip(std::string name, float length, WrapMode mode)
    : Object(std::move(name)), wrapMode(mode), _length(length) {
    if (!(length >= 0.0f))
        throw std::invalid_argument(
            fmt::format("AnimationClip '{}': length must not be negative, got {}", this->name(), length));
}

void Animation::AddClip(std::shared_ptr<AnimationClip> added, std::string name) {
    if (!added)
        throw std::invalid_argument(
            fmt::format("Animation '{}': AddClip '{}': clip is null", this->name(), name));
    if (AnimationState* s = (*this)[name]) {
        s->clip = std::move(added);
        s->time = 0.0f;
        return;
    }
    AnimationState s;
    s.clip = std::move(added);
    s.name = std::move(name);
    _states.push_back(std::move(s));
}

void Animation::RemoveClip(std::string_view name) {
    std::erase_if(_states, [name](const AnimationState& s) { return s.name == name; });
}

AnimationState* Animation::operator[](std::string_view name) {
    for (AnimationState& s : _states)
        if (s.name == name) return &s;
    return nullptr;
}

AnimationState* Animation::Ensure(const std::shared_ptr<AnimationClip>& c) {
    for (AnimationState& s : _states)
        if (s.clip == c) return &s;
    AddClip(c, c->name());
    return &_states.back();
}

bool Animation::Play() {
    if (!clip) return false;
    return Play(Ensure(clip)->name);
}

bool Animation::Play(std::string_view name) {
    AnimationState* target = (*this)[name];
    if (!target) return false;
    for (AnimationState& s : _states)
        if (&s != target) {
            s.enabled = false;
            s.time = 0.0f;
        }
    target->enabled = true;
    target->time = 0.0f;
    return true;
}

void Animation::Stop() {
    for (AnimationState& s : _states) {
        s.enabled = false;
        s.time = 0.0f;
    }
}

void Animation::Stop(std::string_view name) {
    if (AnimationState* s = (*this)[name]) {
        s->enabled = false;
        s->time = 0.0f;
    }
}

bool Animation::isPlaying() const {
    for (const AnimationState& s : _states)
        if (s.enabled) return true;
    return false;
}

bool Animation::IsPlaying(std::string_view name) const {
    for (const AnimationState& s : _states)
        if (s.name == name) return s.enabled;
    return false;
}

void Animation::Rewind(std::string_view name) {
    if (AnimationState* s = (*this)[name]) s->time = 0.0f;
}

void Animation::Start() {
    if (playAutomatically) Play();
}

void Animation::Update() {
    const float dt = Time::deltaTime();
    for (AnimationState& s : _states) {
        if (!s.enabled) continue;
        s.time += dt * s.speed;
        WrapMode mode = s.wrapMode != WrapMode::Default ? s.wrapMode : wrapMode;
        if (mode == WrapMode::Default && s.clip) mode = s.clip->wrapMode;
        const float length = s.length();
        if (mode == WrapMode::Loop || mode == WrapMode::PingPong) {
            if (length > 0.0f && s.time > length * 64.0f)
                s.time = std::fmod(s.time, length); // keep precision
        } else if (s.time >= length) {
            if (mode == WrapMode::ClampForever) {
                s.time = length;
            } else {
                s.enabled = false;
                s.time = 0.0f;
            }
        }
    }
}

} // namespace Engine
