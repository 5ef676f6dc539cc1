#include "battle/vehicle/UnitData.h"

#include "engine/scene/Component.h"

namespace Game {

namespace {

template <class T> void Repoint(Engine::Ref<T>& ref, const Engine::ObjectRemap& remap) {
    if (T* was = ref.get()) ref = remap.MapAs(was);
}

void Repoint(WheelGroundData& wheel, const Engine::ObjectRemap& remap) {
    Repoint(wheel.wheelBone, remap);
    Repoint(wheel.wheelColliderRoot, remap);
    Repoint(wheel.wheelCollider, remap);
    Repoint(wheel.trackBone, remap);
}

} // namespace

void UnitData::ToggleWheelColliders(bool enable) {
    for (const WheelGroundData& wheel : WheelLD)
        wheel.ToggleWheelCollider(enable);
    for (const WheelGroundData& wheel : WheelRD)
        wheel.ToggleWheelCollider(enable);
}

void UnitData::CopyUnauthored(const Engine::Component& /*original*/, const Engine::ObjectRemap& remap) {
    // The wheel records came over by value with the authored fields, still pointing into the original.
    for (auto* side : {&WheelLD, &WheelRD})
        for (WheelGroundData& wheel : *side)
            Repoint(wheel, remap);
    for (WheelGroundData* wheel : {&FrontWheelL, &FrontWheelR, &BackWheelL, &BackWheelR})
        Repoint(*wheel, remap);
    for (auto* side : {&WheelLU, &WheelRU})
        for (WheelUpData& roller : *side)
            Repoint(roller.wheelRoot, remap);
}

} // namespace Game
