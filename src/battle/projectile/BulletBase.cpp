#include "battle/projectile/BulletBase.h"

#include "battle/vehicle/Comparers.h"
#include "battle/vehicle/TankUnit.h"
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
    std::vector<Engine::AudioSource*> sources;
    GetComponents<Engine::AudioSource>(sources);
    NamedSounds::SetUp(AudioSources, sources, [this](const NamedSounds::Clash& clash) {
        return NamedSounds::ClashOnObject("BulletBase.Init", *this, clash);
    });
}

void BulletBase::FixedUpdate() {
    Timer += Engine::Time::deltaTime();
}

void BulletBase::Set(TankUnit* tank, std::int32_t bulletId, std::int32_t bulletType,
                     std::int32_t hitTestLayerMask, Engine::Transform* muzzle,
                     const Engine::Vector3& /*targetPos*/) {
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
    count = std::clamp(count, 0, static_cast<std::int32_t>(HitResults.size()));
    std::sort(HitResults.begin(), HitResults.begin() + count, Comparers::DistanceComparer);
    if (!Callback) return HitReport::Ignored;
    // The handler may destroy this projectile, its object or its firer, replace itself or launch the shot
    // again: its script stays alive for the call, and the buffer is lent with this projectile as owner.
    const Engine::Ref<BulletBase> self(this);
    const std::uint32_t launch = _launch;
    const auto keep = Engine::Reflect::detail::ScriptOf(Callback);
    const bool accepted =
        Callback(Engine::Reflect::OwnedList<std::vector<Engine::RaycastHit>>(HitResults, this), count);
    if (!self || !self->alive() || _launch != launch) return HitReport::Gone;
    return accepted ? HitReport::Accepted : HitReport::Rejected;
}

// ---- Sounds

Engine::AudioSource* BulletBase::GetAudioSource(std::string_view name) const {
    return NamedSounds::Get(AudioSources, name);
}

void BulletBase::PlaySound(std::string_view name, float volume, float pitch, bool loop, bool interrupt,
                           bool stopOther) {
    NamedSounds::Play(AudioSources, name, volume, pitch, loop, interrupt, stopOther);
}

void BulletBase::StopSound(std::string_view name) {
    NamedSounds::Stop(AudioSources, name);
}

void BulletBase::StopAllSounds() {
    NamedSounds::StopAll(AudioSources);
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
    NamedSounds::Copy(AudioSources, o.AudioSources, remap);
    Callback = o.Callback;
}

} // namespace Game
