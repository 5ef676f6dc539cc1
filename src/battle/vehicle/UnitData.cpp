#include "battle/vehicle/UnitData.h"

namespace Game {

void UnitData::ToggleWheelColliders(bool enable) {
    for (const WheelGroundData& wheel : WheelLD)
        wheel.ToggleWheelCollider(enable);
    for (const WheelGroundData& wheel : WheelRD)
        wheel.ToggleWheelCollider(enable);
}

} // namespace Game
