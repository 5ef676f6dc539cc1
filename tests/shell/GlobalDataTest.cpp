/*
 * Checks the process-wide state in GlobalData: the table of room objects, the starting values and
 * the mobile flag. The table is static and outlives a test, so the fixture empties it before and
 * after each one, and the objects in it come from MakeRoomObject inside a running player. Entries
 * are weak: an object may be destroyed while its id is still in the table. The mobile flag is
 * fixed at its first read, so each platform is tried in a process of its own.
 */
#include "shell/GlobalData.h"
#include "battle/vehicle/RoomObject.h"
#include "engine/scene/GameObject.h"
#include "support/PlayerFixture.h"

#include <cstdlib>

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
    // Sets the id on the component only. Nothing is entered in the table until AddRoomObj is
    // called, which lets two objects carry the same id 5.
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
    // The reference is taken while the object still lives. After DestroyImmediate the raw pointer
    // must not be used, but the reference can still tell that its object is gone.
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

    // Replacing and deleting its entry did not destroy a, so it can be entered again under another
    // id.
    GlobalData::AddRoomObj(1, a);
    Engine::Object::DestroyImmediate(a->gameObject());
    EXPECT_FALSE(GlobalData::GetRoomObj(1)) << "an entry whose object died reads as absent";
    GlobalData::ClearAllUnits();
    EXPECT_TRUE(GlobalData::AllRoomObj.empty());
    EXPECT_TRUE(GlobalData::AllHUDs.empty());
}

// Counts the fixed steps independently of any coroutine, as the reference for the loops below.
struct FixedStepCounter : Engine::Behaviour {
    void FixedUpdate() override { ++steps; }
    int steps = 0;
};

// Runs without end and counts through a reference to the test's local variable, so no frame may
// resume it after the test body has returned.
Engine::Coroutine FixedStepLoop(RoomObject* r, int& resumes) {
    for (;;) {
        co_await r->WaitForFixedUpdate;
        ++resumes;
    }
}

TEST_F(GlobalDataTest, RoomObjectWaitResumesEveryLoopOncePerFixedStep) {
    RoomObject* r = MakeRoomObject("r", 1);
    auto* counter = r->gameObject()->AddComponent<FixedStepCounter>();
    int first = 0, second = 0;
    // Two background loops reuse the one wait object.
    Engine::StartCoroutine(*r, FixedStepLoop(r, first));
    // If the shared wait object kept state for a single waiter, one loop would miss steps or
    // resume twice. Equal counts rule that out.
    Engine::StartCoroutine(*r, FixedStepLoop(r, second));
    player->RunFrames(30); // 0.5 s at 60 frames per second: 25 fixed steps of 0.02 s
    EXPECT_EQ(counter->steps, 25);
    EXPECT_EQ(first, counter->steps);
    EXPECT_EQ(second, counter->steps);
}

TEST(GlobalDataDefaults, InitialValues) {
    EXPECT_FALSE(GlobalData::PushReady);
    EXPECT_EQ(GlobalData::Guid, 0);
    EXPECT_EQ(GlobalData::ASSETBUNDLE_OFFSET, 18);
    EXPECT_EQ(GlobalData::OpMode, -1);
    // Asserted, not just expected, because the next line dereferences it.
    ASSERT_TRUE(GlobalData::VersionInfo);
    const VersionInfo& info = *GlobalData::VersionInfo;
    EXPECT_EQ(info.code, 0);
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.fupdate, 0);
    EXPECT_EQ(info.review, 0);
    EXPECT_TRUE(info.loginurl.empty() && info.assetsurl.empty() && info.appurl.empty() && info.ip.empty());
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
    // Exact comparison is right here: both sides are floats, and the expected values are float
    // literals, so no rounding comes between them.
    for (const auto& t : thresholds)
        EXPECT_EQ(t.value, t.expected) << t.name;
}

// Each case runs in a fresh process (the value is computed once per process): the platform set before the
// first read decides, and a later platform change does not.
TEST(GlobalDataIsMobile, TakenFromThePlatformAtFirstRead) {
    // In this style the child process starts the test program again instead of continuing from a
    // fork, so a flag already read in the parent is not inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        Engine::RuntimePlatform platform;
        bool mobile;
    } cases[] = {
        {Engine::RuntimePlatform::Android, true},
        {Engine::RuntimePlatform::IPhonePlayer, true},
        {Engine::RuntimePlatform::LinuxPlayer, false},
        {Engine::RuntimePlatform::OSXEditor, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Engine::Application::PlatformName(c.platform));
        // The block runs in the child, so its Configure calls leave this process alone. It exits
        // with 0 only if the first read matches the platform and the second read still does after
        // the switch to the opposite kind.
        EXPECT_EXIT(
            {
                Engine::ApplicationConfig config = Engine::Application::configuration();
                config.platform = c.platform;
                Engine::Application::Configure(config);
                const bool first = GlobalData::IsMobile();
                config.platform =
                    c.mobile ? Engine::RuntimePlatform::LinuxPlayer : Engine::RuntimePlatform::Android;
                Engine::Application::Configure(config);
                std::exit(first == c.mobile && GlobalData::IsMobile() == c.mobile ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
    // Scripts may overwrite it.
    const bool before = GlobalData::IsMobile();
    GlobalData::SetIsMobile(!before);
    EXPECT_EQ(GlobalData::IsMobile(), !before);
    // Puts the flag back, since it would otherwise stay overwritten for the tests that follow in
    // this process.
    GlobalData::SetIsMobile(before);
}

} // namespace
