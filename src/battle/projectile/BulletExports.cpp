// The bullets as scripts and content see them: the hit handler and the operations; the rest is the host's.
#include "battle/projectile/Bullet.h"
#include "battle/projectile/BulletBase.h"
#include "battle/vehicle/TankUnit.h"
#include "engine/audio/AudioSource.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/Transform.h"

#include <utility>

namespace Game {

ENGINE_DECLARE(BulletExports) {
    using B = BulletBase;
    // Init is virtual, so calling it through this declaration on a Bullet runs the Bullet version.
    // Set is not: this one stores the shared launch data only and leaves a Bullet's speed,
    // direction and Hit untouched.
    Engine::DeclareComponent<B>("Game.BulletBase")
        .Base<Engine::Behaviour>()
        .Property(
            "Callback", [](const B& b) { return b.Callback; },
            [](B& b, Game::HandleCollide callback) { b.Callback = std::move(callback); })
        .Method<&B::Init>("Init")
        .Method<&B::Set>("Set", {"tank", "bulletId", "bulletType", "hitTestLayerMask", "muzzle", "targetPos"})
        .Method<&B::GetAudioSource>("GetAudioSource", {"name"})
        .Method<&B::PlaySound>("PlaySound", {"name", "volume", "pitch", "loop", "interrupt", "stopOther"})
        .Method<&B::StopSound>("StopSound", {"name"})
        .Method<&B::StopAllSounds>("StopAllSounds");

    using T = Bullet;
    // This Set adds velocity and gunLength, so its arguments differ in number and order from the
    // base's. CheckHit runs a full test and may call the handler. Move works from Timer, so
    // calling it twice in one step does not carry the shot further.
    Engine::DeclareComponent<T>("Game.Bullet")
        .Base<BulletBase>()
        .Method<&T::Set>("Set", {"tank", "bulletId", "bulletType", "hitTestLayerMask", "velocity",
                                 "gunLength", "muzzle", "targetPos"})
        .Method<&T::CheckHit>("CheckHit")
        .Method<&T::Move>("Move")
        .Method<&T::EnableTrail>("EnableTrail")
        .Method<&T::DisableTrail>("DisableTrail")
        .Method<&T::SetParticleSystem>("SetParticleSystem", {"enable"});
}

} // namespace Game
