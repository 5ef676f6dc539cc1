#pragma once

#include "engine/core/Ref.h"
#include "engine/physics/RaycastHit.h"

#include <cstdint>

namespace Game {

class TankUnit;

// Orders ray hits by distance, nearest first.
class RaycastHitDistanceComparer {
public:
    std::int32_t Compare(const Engine::RaycastHit& x, const Engine::RaycastHit& y) const;
    bool operator()(const Engine::RaycastHit& x, const Engine::RaycastHit& y) const {
        return Compare(x, y) < 0;
    }
};

// Orders aimed vehicles by ToOwnerDistanceSqr, then by |ToOwnerAngleH|. Absent vehicles go last.
class AimedUnitComparer {
public:
    std::int32_t Compare(const TankUnit* x, const TankUnit* y) const;
    std::int32_t Compare(const Engine::Ref<TankUnit>& x, const Engine::Ref<TankUnit>& y) const {
        return Compare(x.get(), y.get());
    }
    bool operator()(const TankUnit* x, const TankUnit* y) const { return Compare(x, y) < 0; }
    bool operator()(const Engine::Ref<TankUnit>& x, const Engine::Ref<TankUnit>& y) const {
        return Compare(x, y) < 0;
    }
};

// The line-of-sight and non-line-of-sight searches sort by the same rule.
class TankUnitOtherLOSComparer : public AimedUnitComparer {};
class TankUnitOtherNLOSComparer : public AimedUnitComparer {};

// Orders room-object ids by their distance from the local player's hull (TankUnit::Main), nearest first;
// ids with no known distance (-1) first of all. Everything compares equal while there is no local player.
class UnitToSelfDistanceComparer {
public:
    std::int32_t Compare(std::int16_t objId1, std::int16_t objId2) const;
    bool operator()(std::int16_t objId1, std::int16_t objId2) const { return Compare(objId1, objId2) < 0; }
};

// The shared, stateless comparers.
class Comparers {
public:
    Comparers() = delete;

    static inline const RaycastHitDistanceComparer DistanceComparer{};
    static inline const TankUnitOtherLOSComparer AimedUnitsLOSComparer{};
    static inline const TankUnitOtherNLOSComparer AimedUnitsNLOSComparer{};
    static inline const Game::UnitToSelfDistanceComparer UnitToSelfDistanceComparer{};

    // -1, 0 or 1: a total order on floats where equal values give 0 and NaN lies below every number
    // (two NaNs are equal).
    static std::int32_t CompareFloat(float x, float y);
};

} // namespace Game
