#pragma once

#include "engine/core/Ref.h"

#include <cstddef>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace Engine {
class AudioSource;
class Component;
class ObjectRemap;
} // namespace Engine

namespace Game {

// Sounds played by clip name, shared by the vehicles, turrets, projectiles and effects. Each keeps the
// table as its own field (the scripts read it in place) and hands it to these operations; which sources
// it collects and how it words a clash stay its own.
class NamedSounds {
public:
    using Map = std::map<std::string, Engine::Ref<Engine::AudioSource>, std::less<>>;

    // Two collected sources that play clips of one name, with their places in the collected list.
    struct Clash {
        std::string_view clip;
        const Engine::AudioSource& first;
        std::size_t firstIndex;
        const Engine::AudioSource& second;
        std::size_t secondIndex;
    };
    using DescribeClash = std::function<std::string(const Clash&)>;

    // Empties `sounds`, then disables and enters, in order, every source whose clip has a name. A second
    // source under a name already entered throws std::runtime_error with `describe`'s text, keeping the
    // entries made before it.
    static void SetUp(Map& sounds, std::span<Engine::AudioSource* const> sources,
                      const DescribeClash& describe);

    // The source under `name`, or null when none is entered or it was destroyed.
    static Engine::AudioSource* Get(const Map& sounds, std::string_view name);
    // Nothing without a living source under `name`. Otherwise, with `stopOther`, stops every sound first;
    // then plays the source as GameUtil::PlaySound does.
    static void Play(const Map& sounds, std::string_view name, float volume, float pitch, bool loop,
                     bool interrupt, bool stopOther);
    // Stops and disables the source under `name`, if it lives.
    static void Stop(const Map& sounds, std::string_view name);
    // Stops and disables every source that still lives.
    static void StopAll(const Map& sounds);

    // An instantiated copy's table: the original's names, each source mapped to its copy.
    static void Copy(Map& copy, const Map& original, const Engine::ObjectRemap& remap);

    // Where `component` stands among its object's components: how sources of one object are told apart.
    static std::ptrdiff_t PlaceOnObject(const Engine::Component& component);
    // The clash text of an object that collects only its own sources: `operation`, the owner's name, the
    // clip and both sources' places on the object.
    static std::string ClashOnObject(std::string_view operation, const Engine::Component& owner,
                                     const Clash& clash);
};

} // namespace Game
