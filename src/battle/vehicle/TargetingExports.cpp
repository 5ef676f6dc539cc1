// The aiming sheet, its contact records and the shared comparers as scripts see them.
#include "battle/vehicle/CollisionInfo.h"
#include "battle/vehicle/Comparers.h"
#include "battle/vehicle/LOSAimScanner.h"
#include "battle/vehicle/TankUnit.h"
#include "battle/vehicle/TurretBase.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/DeclareComponent.h"

#include <memory>
#include <string_view>

namespace Game {

namespace {

namespace R = Engine::Reflect;

// The shared comparers cross as records that point at the one static instance; nothing owns them.
template <class C> std::shared_ptr<C> Shared(const C& comparer) {
    // The aliasing constructor with an empty owner gives a pointer that is not null yet has a use
    // count of 0, so dropping the last copy deletes nothing. The comparer must therefore outlive
    // every copy handed out: pass a static here, not a local or a temporary. The const_cast only
    // fits the record's non-const type.
    return std::shared_ptr<C>(std::shared_ptr<void>(), const_cast<C*>(&comparer));
}

template <class C> void DeclareAimedUnitComparer(std::string_view fullName) {
    // The lambda fixes both parameters as plain vehicle pointers, so C needs only a const Compare
    // that accepts them. C is a template parameter, hence the template keyword before Constructor.
    R::Record<C>(fullName).template Constructor<>().Method(
        "Compare", [](const C& c, Game::TankUnit* x, Game::TankUnit* y) { return c.Compare(x, y); },
        {"x", "y"});
}

} // namespace

ENGINE_DECLARE(TargetingExports) {
    R::Record<CollisionInfo>("Game.CollisionInfo")
        .Constructor([](Game::TankUnit* unit) {
            // Scripts pass a plain vehicle pointer. It is wrapped in a Ref here, and the new
            // record is held by shared ownership, unlike the comparers that Shared lends.
            return std::make_shared<CollisionInfo>(Engine::Ref<Game::TankUnit>(unit));
        })
        .Field<&CollisionInfo::TankUnit>("TankUnit")
        .Field<&CollisionInfo::RefCount>("RefCount")
        .Field<&CollisionInfo::Timestamp>("Timestamp")
        .Method<&CollisionInfo::HasCollision>("HasCollision", {"now"});

    Engine::DeclareComponent<LOSAimScanner>("Game.LOSAimScanner")
        .Base<Engine::Behaviour>()
        .Field<&LOSAimScanner::Turret>("Turret")
        .Field<&LOSAimScanner::CollisionInfos>("CollisionInfos")
        .Method("SetTurret",
                [](LOSAimScanner& s, TurretBase* turret) { s.SetTurret(Engine::Ref<TurretBase>(turret)); },
                {"Turret"})
        .Method<&LOSAimScanner::GetCollisionInfosCount>("GetCollisionInfosCount");

    R::Record<RaycastHitDistanceComparer>("Game.RaycastHitDistanceComparer")
        .Constructor<>()
        .Method<&RaycastHitDistanceComparer::Compare>("Compare", {"x", "y"});
    DeclareAimedUnitComparer<TankUnitOtherLOSComparer>("Game.TankUnitOtherLOSComparer");
    DeclareAimedUnitComparer<TankUnitOtherNLOSComparer>("Game.TankUnitOtherNLOSComparer");
    R::Record<UnitToSelfDistanceComparer>("Game.UnitToSelfDistanceComparer")
        .Constructor<>()
        .Method<&UnitToSelfDistanceComparer::Compare>("Compare", {"objId1", "objId2"});

    // Only getters are given. Each read builds a fresh ownerless pointer to the same comparer, so
    // two reads yield the same address and there is nothing to release.
    R::Static<Comparers>("Game.Comparers")
        .StaticProperty("DistanceComparer", [] { return Shared(Comparers::DistanceComparer); })
        .StaticProperty("AimedUnitsLOSComparer", [] { return Shared(Comparers::AimedUnitsLOSComparer); })
        .StaticProperty("AimedUnitsNLOSComparer", [] { return Shared(Comparers::AimedUnitsNLOSComparer); })
        .StaticProperty("UnitToSelfDistanceComparer",
                        [] { return Shared(Comparers::UnitToSelfDistanceComparer); });
}

} // namespace Game
