/*
 * Switches the wheel colliders of both road-wheel lists together, and after a copy hands the wheel
 * records over to be pointed into the new object.
 */
#include "battle/vehicle/UnitData.h"

#include "battle/vehicle/WheelRecords.h"

namespace Game {

void UnitData::ToggleWheelColliders(bool enable) {
    for (const WheelGroundData& wheel : WheelLD)
        wheel.ToggleWheelCollider(enable);
    for (const WheelGroundData& wheel : WheelRD)
        wheel.ToggleWheelCollider(enable);
}

void UnitData::CopyUnauthored(const Engine::Component& /*original*/, const Engine::ObjectRemap& remap) {
    RepointWheelRecords(*this, remap);
}

} // namespace Game
