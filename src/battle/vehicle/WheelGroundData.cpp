/*
 * Fills and toggles one road-wheel record; the constructor leaves wheelColliderRoot empty, so
 * toggling does nothing until that is set.
 */
#include "battle/vehicle/WheelGroundData.h"

#include "engine/scene/GameObject.h"

namespace Game {

WheelGroundData::WheelGroundData(std::int32_t index, Engine::Transform* wheelBone, float wheelRadius)
    : index(index), wheelBone(wheelBone), wheelRadius(wheelRadius) {}

void WheelGroundData::ToggleWheelCollider(bool enable) const {
    if (Engine::Transform* root = wheelColliderRoot.get()) root->gameObject()->SetActive(enable);
}

} // namespace Game
