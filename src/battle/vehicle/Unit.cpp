/*
 * Moves a unit's whole object tree to a named layer through GameUtil.
 */
#include "battle/vehicle/Unit.h"

#include "util/GameUtil.h"

namespace Game {

void Unit::SetLayerOnAll(std::string_view layerName) {
    GameUtil::SetLayerOnAll(gameObject(), layerName);
}

} // namespace Game
