/*
 * Keeps what the projectile kinds share: launch data, flight clock, named sounds and the way hits
 * reach the handler. Init fills the sound map that the sound methods look in, and Set starts a
 * launch by resetting the clock and advancing a launch counter. A derived class writes its query
 * into the shared hit buffer and passes the count to ReportHits. That compares the counter and a
 * handle from before and after the handler to tell whether the projectile may still be used.
 */
#include "battle/projectile/BulletBase.h"

#include "battle/vehicle/Comparers.h"
#include "battle/vehicle/TankUnit.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "util/GameUtil.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace Game {

BulletBase::BulletBase() : HitResults(HIT_BUFFER_SIZE) {}

BulletBase::~BulletBase() = default;

void BulletBase::Init() {
    GameUtil::FixShaders(gameObject());
    // Without this a second Init would find its own earlier entries and throw for duplicates.
    AudioSources.clear();
    std::vector<Engine::AudioSource*> sources;
    GetComponents<Engine::AudioSource>(sources);
    for (Engine::AudioSource* source : sources) {
        // Sources with no clip or a nameless one stay out of the map and keep their enabled state.
        if (!source->clip || source->clip->name().empty()) continue;
        const std::string& clipName = source->clip->name();
        // If components 2 and 4 both play a clip of one name, 2 is already mapped and disabled
        // when 4 is reached, and the message names both places.
        if (const auto it = AudioSources.find(clipName); it != AudioSources.end()) {
            // Sources share the object, so they are told apart by their place among its components.
            const auto& all = gameObject()->components();
            const auto at = [&](const Engine::Component* c) {
                return std::find(all.begin(), all.end(), c) - all.begin();
            };
            throw std::runtime_error(fmt::format(
                "BulletBase.Init: two sound sources of '{}' play the clip '{}' (components {} and {})",
                name(), clipName, at(it->second.get()), at(source)));
        }
        source->SetEnabled(false);
        AudioSources.emplace(clipName, source);
    }
}

void BulletBase::FixedUpdate() {
    Timer += Engine::Time::deltaTime();
}

void BulletBase::Set(TankUnit* tank, std::int32_t bulletId, std::int32_t bulletType,
                     std::int32_t hitTestLayerMask, Engine::Transform* muzzle,
                     const Engine::Vector3& /*targetPos*/) {
    // Checked before any member changes, so a failed Set leaves the previous launch as it was.
    if (!muzzle)
        throw std::invalid_argument(fmt::format("BulletBase.Set: muzzle is absent (on '{}')", name()));
    ++_launch;
    Tank = tank;
    Muzzle = muzzle;
    BulletId = bulletId;
    Type = bulletType;
    HitTestLayerMask = hitTestLayerMask;
    StartPosition = muzzle->position();
    transform()->SetPosition(StartPosition);
    Timer = 0.0f;
}

BulletBase::HitReport BulletBase::ReportHits(std::int32_t count) {
    // Keeps the sort inside the buffer: -1 becomes 0 and 25 becomes 20.
    count = std::clamp(count, 0, static_cast<std::int32_t>(HitResults.size()));
    // Records past count are left over from earlier queries, so a handler must read no further
    // than the count it is given.
    std::sort(HitResults.begin(), HitResults.begin() + count, Comparers::DistanceComparer);
    if (!Callback) return HitReport::Ignored;
    // The handler may destroy this projectile, its object or its firer, replace itself or launch the shot
    // again: its script stays alive for the call, and the buffer is lent with this projectile as owner.
    const Engine::Ref<BulletBase> self(this);
    // Kept in a local for the comparison afterwards: if the handler calls Set, the counter goes
    // from 7 to 8 and the report is Gone although the object lives.
    const std::uint32_t launch = _launch;
    const auto keep = Engine::Reflect::detail::ScriptOf(Callback);
    const bool accepted =
        Callback(Engine::Reflect::OwnedList<std::vector<Engine::RaycastHit>>(HitResults, this), count);
    // The order matters: _launch is a member and may be read only after the handle has shown that
    // the object still exists.
    if (!self || !self->alive() || _launch != launch) return HitReport::Gone;
    return accepted ? HitReport::Accepted : HitReport::Rejected;
}

// ---- Sounds

Engine::AudioSource* BulletBase::GetAudioSource(std::string_view name) const {
    // The map's transparent std::less<> lets a string_view be looked up without building a string.
    // Null means either an unknown name or a source that was destroyed.
    const auto it = AudioSources.find(name);
    return it == AudioSources.end() ? nullptr : it->second.get();
}

void BulletBase::PlaySound(std::string_view name, float volume, float pitch, bool loop, bool interrupt,
                           bool stopOther) {
    // Tested before the stop, so an unknown name does not silence the other sounds. StopAllSounds
    // also stops the named sound itself.
    if (!GetAudioSource(name)) return;
    if (stopOther) StopAllSounds();
    GameUtil::PlaySound(GetAudioSource(name), loop, volume, pitch, interrupt);
}

void BulletBase::StopSound(std::string_view name) {
    if (Engine::AudioSource* source = GetAudioSource(name)) {
        source->Stop();
        source->SetEnabled(false);
    }
}

void BulletBase::StopAllSounds() {
    for (const auto& [clipName, source] : AudioSources)
        if (source) {
            source->Stop();
            source->SetEnabled(false);
        }
}

void BulletBase::CopyUnauthored(const Engine::Component& original, const Engine::ObjectRemap& remap) {
    Behaviour::CopyUnauthored(original, remap);
    const auto& o = static_cast<const BulletBase&>(original);
    Tank = remap.MapAs(o.Tank.get());
    BulletId = o.BulletId;
    Type = o.Type;
    HitTestLayerMask = o.HitTestLayerMask;
    Muzzle = remap.MapAs(o.Muzzle.get());
    StartPosition = o.StartPosition;
    Timer = o.Timer;
    AudioSources.clear();
    for (const auto& [clipName, source] : o.AudioSources)
        AudioSources.emplace(clipName, remap.MapAs(source.get()));
    // The copy reports to the same handler as the original. Its launch counter and hit buffer are
    // its own and are not copied.
    Callback = o.Callback;
}

} // namespace Game
