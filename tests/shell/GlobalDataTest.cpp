#include "shell/GlobalData.h"
#include "battle/vehicle/RoomObject.h"
#include "engine/scene/GameObject.h"
#include "support/PlayerFixture.h"

using namespace Game;

namespace {

class GlobalDataTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        GlobalData::ClearAllUnits();
    }
    void TearDown() override {
        GlobalData::ClearAllUnits();
        PlayerFixture::TearDown();
    }
    static RoomObject* MakeRoomObject(const char* name, std::int16_t id) {
        auto* r = Engine::GameObject::Create(name)->AddComponent<RoomObject>();
        r->ObjId = id;
        return r;
    }
};

TEST_F(GlobalDataTest, RoomObjectTable) {
    RoomObject* a = MakeRoomObject("a", 5);
    RoomObject* b = MakeRoomObject("b", 5);
    GlobalData::AddRoomObj(5, a);
    EXPECT_EQ(GlobalData::GetRoomObj(5).get(), a);
    GlobalData::AddRoomObj(5, b);
    EXPECT_EQ(GlobalData::GetRoomObj(5).get(), b) << "an id already present is replaced";

    RoomObject* dead = MakeRoomObject("dead", 6);
    Engine::Ref<RoomObject> deadRef(dead);
    Engine::Object::DestroyImmediate(dead->gameObject());
    GlobalData::AddRoomObj(5, deadRef);
    GlobalData::AddRoomObj(6, deadRef);
    GlobalData::AddRoomObj(7, nullptr);
    EXPECT_EQ(GlobalData::GetRoomObj(5).get(), b) << "a destroyed object leaves the map unchanged";
    EXPECT_EQ(GlobalData::AllRoomObj.size(), 1u);

    EXPECT_EQ(GlobalData::DeleteRoomObj(-3), -3) << "an absent id is returned and nothing changes";
    EXPECT_EQ(GlobalData::AllRoomObj.size(), 1u);
    EXPECT_EQ(GlobalData::DeleteRoomObj(5), 5);
    EXPECT_FALSE(GlobalData::GetRoomObj(5));

    GlobalData::AddRoomObj(1, a);
    Engine::Object::DestroyImmediate(a->gameObject());
    EXPECT_FALSE(GlobalData::GetRoomObj(1)) << "an entry whose object died reads as absent";
    GlobalData::ClearAllUnits();
    EXPECT_TRUE(GlobalData::AllRoomObj.empty());
    EXPECT_TRUE(GlobalData::AllHUDs.empty());
}

TEST_F(GlobalDataTest, RoomObjectCarriesAReusableFixedStepWait) {
    RoomObject* r = MakeRoomObject("r", 1);
    EXPECT_EQ(r->WaitForFixedUpdate.kind(), Engine::YieldInstruction::Kind::FixedUpdate);
    EXPECT_EQ(r->ObjId, 1);
}

TEST(GlobalDataDefaults, InitialValues) {
    EXPECT_FALSE(GlobalData::PushReady);
    EXPECT_EQ(GlobalData::Guid, 0);
    EXPECT_EQ(GlobalData::ASSETBUNDLE_OFFSET, 18);
    EXPECT_EQ(GlobalData::OpMode, -1);
    EXPECT_FALSE(GlobalData::IsMobile) << "a desktop run is not mobile";
    ASSERT_TRUE(GlobalData::VersionInfo);
    EXPECT_EQ(GlobalData::VersionInfo->code, 0);
    const struct {
        const char* name;
        float value, expected;
    } thresholds[] = {
        {"StickZ_Threshold", GlobalData::StickZ_Threshold, 0.15f},
        {"Gas_MinThreshold", GlobalData::Gas_MinThreshold, 0.7f},
        {"BackSteer_MinThreshold", GlobalData::BackSteer_MinThreshold, 0.95f},
        {"Steer_MinThreshold", GlobalData::Steer_MinThreshold, 0.8f},
        {"RigidbodyDrag", GlobalData::RigidbodyDrag, 4.0f},
        {"BattleCamera_OrbitSensitivity", GlobalData::BattleCamera_OrbitSensitivity, 5.0f},
        {"NetGunRotate_Threshold", GlobalData::NetGunRotate_Threshold, 0.1f},
        {"NetHullRotation_Threshold", GlobalData::NetHullRotation_Threshold, 1.0f},
    };
    for (const auto& t : thresholds)
        EXPECT_EQ(t.value, t.expected) << t.name;
}

} // namespace
