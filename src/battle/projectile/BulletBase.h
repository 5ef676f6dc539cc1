#pragma once

#include "engine/core/Ref.h"
#include "engine/math/Vector3.h"
#include "engine/physics/RaycastHit.h"
#include "engine/scene/Behaviour.h"
#include "script/Callbacks.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {
class AudioSource;
class Transform;
} // namespace Engine

namespace Game {

class TankUnit;

// What every projectile shares: who fired it and from where, the time flown, named sounds, the reused
// 20-slot hit buffer and the script's hit handler. The scripts own the projectile objects (they make,
// pool and destroy them); the host only flies them and reports hits.
class BulletBase : public Engine::Behaviour {
public:
    static constexpr std::int32_t HIT_BUFFER_SIZE = 20;

    BulletBase();

    // ---- Fields, in declaration order. Only Callback is visible to the scripts.

    Engine::Ref<TankUnit> Tank;
    std::int32_t BulletId = 0;
    // A BulletType value.
    std::int32_t Type = 0;
    std::int32_t HitTestLayerMask = 0;
    Engine::Ref<Engine::Transform> Muzzle;
    Engine::Vector3 StartPosition;
    // Seconds flown since Set, advanced once per fixed step.
    float Timer = 0.0f;
    // Clip name to the source on the projectile's own object that plays it.
    std::map<std::string, Engine::Ref<Engine::AudioSource>, std::less<>> AudioSources;
    // Exactly HIT_BUFFER_SIZE records, made once; the queries write into it.
    std::vector<Engine::RaycastHit> HitResults;
    // The script's hit handler; absent until the scripts set it. It may destroy the projectile during the
    // call; a host-made handler that does so must not touch its own captures afterwards.
    Game::HandleCollide Callback;

    // ---- Virtual operations, in slot order.

    // Re-resolves the shaders of the object's renderers, then maps the sound sources of the projectile's
    // own object by clip name, disabling them. Throws std::runtime_error naming the object, both sources
    // and the clip when two sources play clips of the same name; the set-up ends there.
    virtual void Init();
    // Advances Timer by the fixed step.
    void FixedUpdate() override;

    // ---- Launch.

    // The shared part of every kind's Set: stores the firer, the muzzle and the ids, puts the projectile at
    // the muzzle's world position (StartPosition) and restarts Timer. Throws std::invalid_argument naming
    // muzzle when it is absent.
    void Set(TankUnit* tank, std::int32_t bulletId, std::int32_t bulletType, std::int32_t hitTestLayerMask,
             Engine::Transform* muzzle, const Engine::Vector3& targetPos);

    // ---- Sounds.

    Engine::AudioSource* GetAudioSource(std::string_view name) const;
    void PlaySound(std::string_view name, float volume, float pitch, bool loop, bool interrupt,
                   bool stopOther);
    void StopSound(std::string_view name);
    void StopAllSounds();

    void CopyUnauthored(const Engine::Component& original, const Engine::ObjectRemap& remap) override;

protected:
    ~BulletBase() override;

    // What a hit report came to.
    enum class HitReport {
        Ignored,  // no callback
        Rejected, // the callback answered false (or nil)
        Accepted, // the callback answered true
        // The callback destroyed this projectile or launched it again (Set): the caller must return at
        // once without touching the object, which may be freed.
        Gone,
    };
    // Sorts the first `count` records of HitResults nearest first and hands them to Callback, lent with
    // this projectile as owner, so a script view of the list dies with the projectile. No allocation.
    HitReport ReportHits(std::int32_t count);

private:
    // Advanced by every Set, so a report can tell that its handler re-launched the shot.
    std::uint32_t _launch = 0;
};

} // namespace Game
