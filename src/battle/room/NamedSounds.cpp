/*
 * Works on a table that the caller owns and passes in, keeping no state between calls. SetUp
 * builds the table from the caller's list of sources, and Play and Stop then reach a source
 * through Get. Copy rebuilds the table for an instantiated object, so that object does not need
 * SetUp.
 */
#include "battle/room/NamedSounds.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/GameObject.h"
#include "util/GameUtil.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace Game {

void NamedSounds::SetUp(Map& sounds, std::span<Engine::AudioSource* const> sources,
                        const DescribeClash& describe) {
    sounds.clear();
    // Each element must be non-null, as it is dereferenced untested. The index is kept for the
    // clash report: with clips "fire", unnamed, "fire", the clash carries 0 and 2, places in the
    // list rather than in the table.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        Engine::AudioSource* source = sources[i];
        const Engine::AudioClip* clip = source->clip.get();
        if (!clip || clip->name().empty()) continue;
        const std::string& clipName = clip->name();
        if (const auto it = sounds.find(clipName); it != sounds.end()) {
            const Engine::AudioSource* first = it->second.get();
            const auto firstIndex =
                static_cast<std::size_t>(std::find(sources.begin(), sources.end(), first) - sources.begin());
            // The clash only refers to the name and sources, so describe must build its text
            // during the call and keep none of them.
            throw std::runtime_error(describe(Clash{clipName, *first, firstIndex, *source, i}));
        }
        source->SetEnabled(false);
        sounds.emplace(clipName, source);
    }
}

Engine::AudioSource* NamedSounds::Get(const Map& sounds, std::string_view name) {
    const auto it = sounds.find(name);
    return it == sounds.end() ? nullptr : it->second.get();
}

void NamedSounds::Play(const Map& sounds, std::string_view name, float volume, float pitch, bool loop,
                       bool interrupt, bool stopOther) {
    // Checked before StopAll, so a missing name leaves the other sounds running.
    if (!Get(sounds, name)) return;
    // The requested source is stopped too.
    if (stopOther) StopAll(sounds);
    GameUtil::PlaySound(Get(sounds, name), loop, volume, pitch, interrupt);
}

void NamedSounds::Stop(const Map& sounds, std::string_view name) {
    if (Engine::AudioSource* source = Get(sounds, name)) {
        source->Stop();
        source->SetEnabled(false);
    }
}

void NamedSounds::StopAll(const Map& sounds) {
    for (const auto& [clipName, ref] : sounds)
        if (Engine::AudioSource* source = ref.get()) {
            source->Stop();
            source->SetEnabled(false);
        }
}

void NamedSounds::Copy(Map& copy, const Map& original, const Engine::ObjectRemap& remap) {
    copy.clear();
    // An entry whose source was destroyed keeps its name with an empty reference.
    for (const auto& [clipName, source] : original)
        copy.emplace(clipName, source ? remap.MapAs(source.get()) : nullptr);
}

std::ptrdiff_t NamedSounds::PlaceOnObject(const Engine::Component& component) {
    const auto& all = component.gameObject()->components();
    return std::find(all.begin(), all.end(), &component) - all.begin();
}

std::string NamedSounds::ClashOnObject(std::string_view operation, const Engine::Component& owner,
                                       const Clash& clash) {
    // Places on the object are worked out here; the clash's own list indices are not used.
    return fmt::format("{}: two sound sources of '{}' play the clip '{}' (components {} and {})", operation,
                       owner.name(), clash.clip, PlaceOnObject(clash.first), PlaceOnObject(clash.second));
}

} // namespace Game
