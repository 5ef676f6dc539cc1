#include "battle/vehicle/CollisionInfo.h"

#include "battle/vehicle/TankUnit.h"

#include <limits>
#include <utility>

namespace Game {

CollisionInfo::CollisionInfo(Engine::Ref<Game::TankUnit> tankUnit) : TankUnit(std::move(tankUnit)) {}

bool CollisionInfo::HasCollision(std::int64_t now) const {
    if (RefCount > 0) return true;
    // Timestamp + GRACE_MS >= now, without overflowing near the ends of the range.
    if (Timestamp > std::numeric_limits<std::int64_t>::max() - GRACE_MS) return true;
    return Timestamp + GRACE_MS >= now;
}

} // namespace Game
