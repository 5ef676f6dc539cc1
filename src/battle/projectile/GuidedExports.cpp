// The guided projectiles and the beam as scripts and content see them. Their flight state is the host's;
// the scripts launch them and decide on hits, and set the beam's scroll and its marker objects.
#include "battle/projectile/Laser.h"
#include "battle/projectile/Missile.h"
#include "battle/projectile/Nuke.h"
#include "battle/projectile/Rocket.h"
#include "battle/vehicle/TankUnit.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"
#include "engine/scene/Transform.h"

namespace Game {

ENGINE_DECLARE(GuidedExports) {
    using M = Missile;
    // Set is virtual: a Rocket launched through this declaration launches as a rocket.
    Engine::DeclareComponent<M>("Game.Missile")
        .Base<Bullet>()
        .Method<&M::Set>("Set", {"tank", "bulletId", "hitTestLayerMask", "velocity", "gunLength", "muzzle",
                                 "targetPos", "target", "erectAngle", "acceleration"})
        .Method<&M::LoadShell>("LoadShell", {"parent"});

    Engine::DeclareComponent<Nuke>("Game.Nuke").Base<Missile>();
    Engine::DeclareComponent<Rocket>("Game.Rocket").Base<Missile>();

    using L = Laser;
    Engine::DeclareComponent<L>("Game.Laser")
        .Base<BulletBase>()
        .Field<&L::UVTime>("UVTime")
        .Authored()
        .Field<&L::RayImpact>("RayImpact")
        .Authored()
        .Field<&L::RayMuzzle>("RayMuzzle")
        .Authored()
        .Method<&L::Init>("Init")
        .Method<&L::Set>("Set", {"tank", "bulletId", "hitTestLayerMask", "maxLength", "muzzle", "targetPos",
                                 "blockLayerMask"});
}

} // namespace Game
