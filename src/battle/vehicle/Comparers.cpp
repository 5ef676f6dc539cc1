#include "battle/vehicle/Comparers.h"

#include "battle/vehicle/TankUnit.h"

#include <cmath>

namespace Game {

std::int32_t Comparers::CompareFloat(float x, float y) {
    // NaN sorts below every number and equal to itself, so sorts stay strict weak orderings.
    const bool xNan = std::isnan(x);
    const bool yNan = std::isnan(y);
    if (xNan || yNan) return xNan == yNan ? 0 : (xNan ? -1 : 1);
    if (x < y) return -1;
    if (y < x) return 1;
    return 0;
}

std::int32_t RaycastHitDistanceComparer::Compare(const Engine::RaycastHit& x,
                                                 const Engine::RaycastHit& y) const {
    return Comparers::CompareFloat(x.distance(), y.distance());
}

// Distance first, then the smaller horizontal angle; an absent vehicle goes after every present one.
std::int32_t AimedUnitComparer::Compare(const TankUnit* x, const TankUnit* y) const {
    if (x == nullptr || y == nullptr) return (x == nullptr) == (y == nullptr) ? 0 : (x == nullptr ? 1 : -1);
    const std::int32_t byDistance = Comparers::CompareFloat(x->ToOwnerDistanceSqr, y->ToOwnerDistanceSqr);
    if (byDistance != 0) return byDistance;
    return Comparers::CompareFloat(std::fabs(x->ToOwnerAngleH), std::fabs(y->ToOwnerAngleH));
}

std::int32_t UnitToSelfDistanceComparer::Compare(std::int16_t objId1, std::int16_t objId2) const {
    const TankUnit* main = TankUnit::Main.get();
    if (main == nullptr) return 0;
    // An unmeasured object reads -1 and so comes before every measured one.
    return Comparers::CompareFloat(main->GetToRoomObjDistance(objId1), main->GetToRoomObjDistance(objId2));
}

} // namespace Game
