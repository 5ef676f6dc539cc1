/*
 * Keeps a list of named clip states and advances their playback times. Play enables one state and
 * resets the others, Update moves the enabled ones forward and applies the wrap mode, and the stop
 * calls disable and rewind. The declarations at the end give scripts raw clip pointers, which
 * AnimationClip::Shared turns back into shared ownership before a state stores them. State
 * pointers handed out here point into the list, so do not keep them across AddClip or RemoveClip.
 */
#include "engine/anim/Animation.h"
#include "engine/loop/Time.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/GameObject.h"

#include <fmt/format.h>

#include <cmath>
#include <stdexcept>

namespace Engine {

std::shared_ptr<AnimationClip> AnimationClip::Shared(AnimationClip* asset) {
    if (!asset) return nullptr;
    auto owner = asset->weak_from_this().lock();
    // The lock fails when no shared_ptr owns the clip. Wrapping the raw pointer in a new one
    // instead would create a second owner and could delete the clip twice.
    if (!owner)
        throw std::invalid_argument(fmt::format("AnimationClip '{}' is not a shared asset", asset->name()));
    return owner;
}

AnimationClip::AnimationClip(std::string name, float length, WrapMode mode)
    : Object(std::move(name)), wrapMode(mode), _length(length) {
    // Written as a negation so that NaN is rejected too; zero is accepted. The message reads
    // this->name() because the parameter has already been moved from.
    if (!(length >= 0.0f))
        throw std::invalid_argument(
            fmt::format("AnimationClip '{}': length must not be negative, got {}", this->name(), length));
}

void Animation::AddClip(std::shared_ptr<AnimationClip> added, std::string name) {
    if (!added)
        throw std::invalid_argument(
            fmt::format("Animation '{}': AddClip '{}': clip is null", this->name(), name));
    // An existing name keeps its state and only swaps the clip. Its enabled flag, speed and wrap
    // mode stay, so a state that was playing goes on with the new clip from time 0.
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

AnimationState* Animation::GetStateAt(int index) {
    if (index < 0 || index >= GetClipCount())
        throw std::out_of_range(
            fmt::format("Animation '{}': clip index {} with {} clips", name(), index, GetClipCount()));
    return &_states[static_cast<std::size_t>(index)];
}

AnimationState* Animation::Ensure(const std::shared_ptr<AnimationClip>& c) {
    // Compared by clip and not by name, so a clip that was added under another name is found here
    // and not added again.
    for (AnimationState& s : _states)
        if (s.clip == c) return &s;
    AddClip(c, c->name());
    return &_states.back();
}

bool Animation::Play() {
    if (!clip) return false;
    // The name is passed as a view into the state itself, which holds because Play(name) neither
    // adds nor removes states.
    return Play(Ensure(clip)->name);
}

bool Animation::Play(std::string_view name) {
    AnimationState* target = (*this)[name];
    // An unknown name returns before any state is touched, so whatever was playing continues.
    if (!target) return false;
    for (AnimationState& s : _states)
        if (&s != target) {
            s.enabled = false;
            s.time = 0.0f;
        }
    target->enabled = true;
    // Playing a state that is already running restarts it from the beginning.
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
        // The state's own mode wins, then the component's, then the clip's. If all three are
        // Default, the state ends like Once, in the last branch below.
        WrapMode mode = s.wrapMode != WrapMode::Default ? s.wrapMode : wrapMode;
        if (mode == WrapMode::Default && s.clip) mode = s.clip->wrapMode;
        const float length = s.length();
        if (mode == WrapMode::Loop || mode == WrapMode::PingPong) {
            // Looping time runs on past the clip's length and is folded back only after 64
            // lengths: for a 2 second clip, 128.5 becomes 0.5. The length check keeps fmod from
            // dividing by zero, which would turn the time into NaN.
            if (length > 0.0f && s.time > length * 64.0f)
                s.time = std::fmod(s.time, length); // keep precision
        } else if (s.time >= length) {
            if (mode == WrapMode::ClampForever) {
                // The state stays enabled while held at its end, so isPlaying keeps returning true
                // until something stops it.
                s.time = length;
            } else {
                // A finished state looks the same as a stopped one: disabled, at time 0. A state
                // of length 0 gets here on its first update at normal forward speed.
                s.enabled = false;
                s.time = 0.0f;
            }
        }
    }
}

namespace R = Reflect;

ENGINE_DECLARE(WrapMode) {
    R::Enum<WrapMode>("Engine.WrapMode")
        .Value("Default", WrapMode::Default)
        .Value("Once", WrapMode::Once)
        .Value("Loop", WrapMode::Loop)
        .Value("PingPong", WrapMode::PingPong)
        .Value("ClampForever", WrapMode::ClampForever);
}

ENGINE_DECLARE(AnimationClip) {
    R::Class<AnimationClip>("Engine.AnimationClip")
        .Base<Object>()
        .NoFactory()
        // A script's clip (timing only) for the controllers; shared by whatever holds it.
        .Constructor([](std::string name, float length) {
            return std::make_shared<AnimationClip>(std::move(name), length);
        })
        .Property<&AnimationClip::length>("length")
        .Field<&AnimationClip::wrapMode>("wrapMode")
        .Field<&AnimationClip::frameRate>("frameRate")
        .Field<&AnimationClip::legacy>("legacy");
}

ENGINE_DECLARE(Animation) {
    DeclareComponent<Animation>("Engine.Animation")
        .Base<Behaviour>()
        .Property<&Behaviour::enabled, &Behaviour::SetEnabled>("enabled")
        .Authored()
        .Property(
            "clip", [](const Animation& a) { return a.clip.get(); },
            [](Animation& a, AnimationClip* c) { a.clip = AnimationClip::Shared(c); })
        .Authored()
        .Property(
            "clips",
            [](const Animation& a) {
                std::vector<AnimationClip*> out;
                // GetStateAt is not const, hence the cast; the states are only read.
                for (int i = 0; i < a.GetClipCount(); ++i)
                    out.push_back(const_cast<Animation&>(a).GetStateAt(i)->clip.get());
                return out;
            },
            [](Animation& a, std::vector<AnimationClip*> clips) {
                // Assigning the list adds to the states already present and removes none. Null
                // entries are skipped, and when two clips share a name the later one replaces the
                // earlier.
                for (AnimationClip* c : clips)
                    if (c) a.AddClip(AnimationClip::Shared(c), c->name());
            })
        .Authored()
        .Field<&Animation::playAutomatically>("playAutomatically")
        .Authored()
        .Field<&Animation::wrapMode>("wrapMode")
        .Authored()
        .Property<&Animation::isPlaying>("isPlaying")
        .Method("Play", [](Animation& a) { return a.Play(); })
        .Method("Play", [](Animation& a, std::string_view name) { return a.Play(name); })
        .Method("CrossFade", [](Animation& a, std::string_view name) { return a.CrossFade(name); })
        .Method("CrossFade",
                [](Animation& a, std::string_view name, float fade) { return a.CrossFade(name, fade); })
        .Method("Stop", [](Animation& a) { a.Stop(); })
        .Method("Stop", [](Animation& a, std::string_view name) { a.Stop(name); })
        .Method<&Animation::IsPlaying>("IsPlaying", {"name"})
        .Method<&Animation::Rewind>("Rewind", {"name"})
        .Method<&Animation::GetClipCount>("GetClipCount")
        .Method("AddClip",
                [](Animation& a, AnimationClip* c, std::string_view name) {
                    if (!c) throw std::invalid_argument("Animation.AddClip: clip is null");
                    // The state becomes a co-owner of the clip, so it stays alive after the script
                    // lets go of it.
                    a.AddClip(AnimationClip::Shared(c), std::string(name));
                })
        .Method<&Animation::RemoveClip>("RemoveClip", {"name"});
}

} // namespace Engine
