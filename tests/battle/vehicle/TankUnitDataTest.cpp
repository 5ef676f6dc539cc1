// A vehicle model's authored description, loaded from a prefab document as content writes it.
#include "battle/vehicle/UnitData.h"
#include "engine/assets/ObjectTree.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "support/PlayerFixture.h"

#include <gtest/gtest.h>

namespace {

// Each reference is a path that starts at the model's own root name, plus the component wanted
// there. Renaming a node in the children list therefore means changing the paths that go through
// it. The upper wheel's root names the turret node, so the test can compare two fields that must
// resolve to the same transform.
constexpr const char* MODEL = R"({
  "name": "Model",
  "components": [ {
    "type": "UnitData",
    "Hull": { "ref": "Model/Hull", "component": "Transform" },
    "Turret": { "ref": "Model/Hull/Turret", "component": "Transform" },
    "Muzzles": [ { "ref": "Model/Hull/Turret/M0", "component": "Transform" }, { "ref": "Model/Hull/Turret/M1", "component": "Transform" } ],
    "TurretHeight": 0.75, "TotalHeight": 2.5, "HullLength": 6, "HullWidth": 3, "AvoidanceRadius": 3.5,
    "BaseCameraDistance": 9, "BaseCameraHeight": 4, "GroundWheelCount": 2, "IsDestroy": false,
    "WheelLD": [ { "index": 0, "wheelColliderRoot": { "ref": "Model/Hull/WL", "component": "Transform" } } ],
    "WheelRD": [ { "index": 0, "wheelColliderRoot": { "ref": "Model/Hull/WR", "component": "Transform" } } ],
    "FrontWheelL": { "index": 0, "wheelBone": { "ref": "Model/Hull/WL", "component": "Transform" } },
    "WheelLU": [ { "index": 0, "wheelRoot": { "ref": "Model/Hull/Turret", "component": "Transform" } } ]
  } ],
  "children": [ { "name": "Hull", "children": [
    { "name": "Turret", "children": [ { "name": "M0" }, { "name": "M1" } ] },
    { "name": "WL" }, { "name": "WR" } ] } ]
})";

class TankUnitData : public PlayerFixture {};

// The prefab is instantiated before anything is checked, because references have to be redirected
// from the prefab's nodes to those of the new copy, including the ones nested inside lists and
// wheel entries.
TEST_F(TankUnitData, AuthoredModelLoadsAndTogglesItsWheelCollidersInTheCopy) {
    Engine::GameObject* prefab = Engine::ObjectTree::BuildPrefab(MODEL, {});
    ASSERT_NE(prefab, nullptr);
    Engine::GameObject* model = Engine::GameObject::Instantiate(*prefab);
    auto* data = model->GetComponent<Game::UnitData>();
    ASSERT_NE(data, nullptr);
    Engine::Transform* hull = model->transform()->Find("Hull");
    ASSERT_NE(hull, nullptr);
    // The expected transform is found by walking the copy's tree. A reference still aimed at the
    // prefab would have the same name but a different address, so pointers are compared here.
    EXPECT_EQ(data->Hull.get(), hull) << "references point into the copy";
    ASSERT_EQ(data->Muzzles.size(), 2u);
    EXPECT_EQ(data->Muzzles[1]->name(), "M1");
    EXPECT_FLOAT_EQ(data->TotalHeight, 2.5f);
    EXPECT_FLOAT_EQ(data->BaseCameraDistance, 9.0f);
    EXPECT_EQ(data->GroundWheelCount, 2);
    ASSERT_EQ(data->WheelLD.size(), 1u);
    ASSERT_EQ(data->WheelRD.size(), 1u);

    Engine::GameObject* left = hull->Find("WL")->gameObject();
    Engine::GameObject* right = hull->Find("WR")->gameObject();
    EXPECT_EQ(data->WheelLD[0].wheelColliderRoot.get(), left->transform())
        << "wheel references point into the copy";
    EXPECT_EQ(data->WheelRD[0].wheelColliderRoot.get(), right->transform());
    EXPECT_EQ(data->FrontWheelL.wheelBone.get(), left->transform());
    ASSERT_EQ(data->WheelLU.size(), 1u);
    EXPECT_EQ(data->WheelLU[0].wheelRoot.get(), data->Turret.get());
    // Both directions are checked on one left and one right wheel. Switching off comes first,
    // because switching on alone would prove nothing for nodes that are active already.
    data->ToggleWheelColliders(false);
    EXPECT_FALSE(left->activeSelf());
    EXPECT_FALSE(right->activeSelf());
    data->ToggleWheelColliders(true);
    EXPECT_TRUE(left->activeSelf());
    EXPECT_TRUE(right->activeSelf());
}

} // namespace
