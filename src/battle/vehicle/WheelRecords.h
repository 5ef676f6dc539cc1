#pragma once

#include "battle/vehicle/WheelGroundData.h"
#include "battle/vehicle/WheelUpData.h"
#include "engine/scene/Component.h"

namespace Game {

namespace detail {

template <class T> void Repoint(Engine::Ref<T>& ref, const Engine::ObjectRemap& remap) {
    if (T* was = ref.get()) ref = remap.MapAs(was);
}

inline void Repoint(WheelGroundData& wheel, const Engine::ObjectRemap& remap) {
    Repoint(wheel.wheelBone, remap);
    Repoint(wheel.wheelColliderRoot, remap);
    Repoint(wheel.wheelCollider, remap);
    Repoint(wheel.trackBone, remap);
}

} // namespace detail

// The wheel records of a copied part that holds them (the chassis, the model's data) came over by value
// with the authored fields, still pointing into the original: this points them into the copy.
template <class Part> void RepointWheelRecords(Part& part, const Engine::ObjectRemap& remap) {
    for (auto* side : {&part.WheelLD, &part.WheelRD})
        for (WheelGroundData& wheel : *side)
            detail::Repoint(wheel, remap);
    for (WheelGroundData* wheel : {&part.FrontWheelL, &part.FrontWheelR, &part.BackWheelL, &part.BackWheelR})
        detail::Repoint(*wheel, remap);
    for (auto* side : {&part.WheelLU, &part.WheelRU})
        for (WheelUpData& roller : *side)
            detail::Repoint(roller.wheelRoot, remap);
}

} // namespace Game
