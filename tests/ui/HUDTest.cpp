/*
 * Checks a display that follows its owner across the screen and tells a callback when it enters or
 * leaves the view, and the registry that finds displays by object id. Init stores the owner,
 * height and root and checks the screen at once, so the callback has to be set before it; later
 * frames repeat the check. A report is sent only when the state differs from the last one, which
 * starts as off screen. The registry is static and shared between tests, so the fixture clears it
 * around each one.
 */
#include "ui/HUD.h"
#include "engine/app/Screen.h"
#include "engine/lua/LuaFixture.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "shell/GlobalData.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace Game;
using Engine::GameObject;
using Engine::Vector3;

namespace {

// An 800 x 600 screen, optionally a main camera at the origin looking along +z, an owner 10 m ahead and
// a display under an interface root.
class HUDTest : public LuaFixture {
protected:
    void SetUp() override {
        LuaFixture::SetUp();
        Engine::Screen::SetResolution(800, 600);
        GlobalData::ClearAllUnits();
    }
    void TearDown() override {
        GlobalData::ClearAllUnits();
        LuaFixture::TearDown();
    }
    Engine::Camera* MakeCamera() {
        GameObject* go = GameObject::Create("Cam");
        go->SetTag("MainCamera");
        return go->AddComponent<Engine::Camera>();
    }
    HUD* MakeHUD() {
        root = GameObject::CreateUI("HUDRoot");
        GameObject* go = GameObject::CreateUI("HUD");
        go->transform()->SetParent(root->transform());
        return go->AddComponent<HUD>();
    }
    // Records each report.
    HUDInScreen Recorder() {
        // True stands for coming on screen and false for leaving it. The lambda writes to the
        // fixture's list, which table tests must clear between rows.
        return [this](bool s) { calls.push_back(s); };
    }

    GameObject* root = nullptr;
    std::vector<bool> calls;
};

void ExpectNear(const Vector3& expected, const Vector3& actual) {
    EXPECT_NEAR(expected.x, actual.x, 0.05f);
    EXPECT_NEAR(expected.y, actual.y, 0.05f);
    EXPECT_NEAR(expected.z, actual.z, 0.05f);
}

TEST_F(HUDTest, ReportsEachOnAndOffScreenChangeOnceAndFollowsOnlyWhileOnScreen) {
    MakeCamera();
    GameObject* owner = GameObject::Create("Tank");
    owner->transform()->SetPosition({0, -1, 10});
    HUD* hud = MakeHUD();
    hud->callback = Recorder();
    // The height is added to the owner's y: -1 + 1 = 0, so the anchor is (0, 0, 10) and projects
    // to the centre, (400, 300).
    hud->Init(42, 1.0f, owner, root);
    EXPECT_EQ(hud->guid, 42);
    EXPECT_EQ(hud->hudRoot.get(), root->GetComponent<Engine::RectTransform>());
    EXPECT_EQ(calls, std::vector<bool>{true}) << "Init checks at once";
    ExpectNear({0, 0, 10}, hud->OwnerTankPosition);
    ExpectNear({400, 300, 10}, hud->transform()->position());

    player->RunFrames(3);
    EXPECT_EQ(calls, std::vector<bool>{true}) << "no change, no report";
    owner->transform()->SetPosition({2, -1, 10});
    player->RunFrame();
    // Kept as the last position on screen, to compare with once the owner has gone behind the
    // camera.
    const Vector3 followed = hud->transform()->position();
    EXPECT_GT(followed.x, 400.0f) << "the display follows its owner on screen";

    owner->transform()->SetPosition({0, -1, -10}); // behind the camera
    // Three frames pass with the owner out of view but only the first one is a change, so a single
    // false is added.
    player->RunFrames(3);
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
    EXPECT_FALSE(hud->InScreen);
    SCOPED_TRACE("an off-screen display stays where it was");
    ExpectNear(followed, hud->transform()->position());

    owner->transform()->SetPosition({0, -1, 10});
    player->RunFrames(3);
    EXPECT_EQ(calls, (std::vector<bool>{true, false, true}));
    ExpectNear({400, 300, 10}, hud->transform()->position());
}

TEST_F(HUDTest, EdgesOfTheScreenAreOnScreenAndBehindIsNot) {
    // The points are already projected: x and y are pixels and z is the distance in front of the
    // camera. The borders 0, 800 and 600 count as on screen, but a depth of 0 does not.
    struct Row {
        const char* name;
        Vector3 p;
        bool on;
    };
    const Row rows[] = {
        {"corner at the origin", {0, 0, 1}, true},       {"far corner", {800, 600, 1}, true},
        {"left of the screen", {-0.5f, 10, 1}, false},   {"above the screen", {10, 600.5f, 1}, false},
        {"right of the screen", {800.5f, 10, 1}, false}, {"below the screen", {10, -0.5f, 1}, false},
        {"in the camera's plane", {10, 10, 0}, false},   {"behind the camera", {10, 10, -1}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.on, HUD::IsOnScreen(row.p));
    }
}

TEST_F(HUDTest, WithoutOwnerOrMainCameraNeverOnScreenAndNotMoved) {
    // CameraLater differs from Camera in that Init still finds the camera and reports true. Losing
    // the camera afterwards has to be reported as one false, whereas a display that was never on
    // screen reports nothing.
    enum class Missing { Owner, Camera, CameraLater };
    const struct {
        const char* name;
        Missing missing;
        std::vector<bool> reports;
    } rows[] = {
        {"no owner", Missing::Owner, {}},
        {"no main camera", Missing::Camera, {}},
        {"the main camera goes away", Missing::CameraLater, {true, false}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Restart(options);
        calls.clear();
        Engine::Camera* camera = row.missing == Missing::Camera ? nullptr : MakeCamera();
        GameObject* owner = GameObject::Create("Tank");
        owner->transform()->SetPosition({0, 0, 10});
        HUD* hud = MakeHUD();
        // A spot off the screen that the display can keep only if nothing moves it.
        hud->transform()->SetPosition({-5, -5, 0});
        hud->callback = Recorder();
        hud->Init(1, 2.0f, row.missing == Missing::Owner ? nullptr : owner, root);
        if (row.missing == Missing::CameraLater) {
            Engine::Object::DestroyImmediate(camera->gameObject());
            // Init has already moved the display to its owner's projection, so it is put back to
            // show that no later frame moves it.
            hud->transform()->SetPosition({-5, -5, 0});
        }
        player->RunFrames(3);
        // This extra check comes before the reports are compared, so it also shows that asking
        // again sends no second false.
        EXPECT_FALSE(hud->CheckInScreen());
        EXPECT_FALSE(hud->InScreen);
        EXPECT_EQ(calls, row.reports);
        ExpectNear({-5, -5, 0}, hud->transform()->position());
    }
}

TEST_F(HUDTest, ScaleAndHeightKeepTheDepthScaleAndRaiseTheAnchor) {
    MakeCamera();
    GameObject* owner = GameObject::Create("Tank");
    owner->transform()->SetPosition({1, 2, 20});
    HUD* hud = MakeHUD();
    // The z scale of 3 has to survive, as SetScaleAndHeight replaces only x and y.
    hud->transform()->SetLocalScale({1, 1, 3});
    hud->Init(1, 5.0f, owner, nullptr);
    EXPECT_EQ(hud->hudRoot, nullptr);
    hud->SetScaleAndHeight(0.5f, 3.0f);
    EXPECT_EQ(hud->Height, 3.0f);
    ExpectNear({0.5f, 0.5f, 3}, hud->transform()->localScale());
    // The anchor is recomputed by this check, so it must run before the position is compared. The
    // new height gives y = 2 + 3 = 5; the height from Init would have given 7.
    EXPECT_TRUE(hud->CheckInScreen());
    ExpectNear({1, 5, 20}, hud->OwnerTankPosition);
}

TEST_F(HUDTest, AHandlerMayDestroyTheDisplayOrReplaceItself) {
    MakeCamera();
    GameObject* owner = GameObject::Create("Tank");
    owner->transform()->SetPosition({0, 0, 10});
    HUD* hud = MakeHUD();
    Engine::Ref<HUD> ref(hud);
    // The first report is sent from within Init, so the display is destroyed while Init is still
    // running. Init must not touch it after the callback returns.
    hud->callback = [&](bool) { Engine::Object::DestroyImmediate(hud->gameObject()); };
    hud->Init(1, 1.0f, owner, root);
    EXPECT_EQ(ref, nullptr);
    player->RunFrames(2);

    HUD* second = MakeHUD();
    int replaced = 0;
    // The handler overwrites the very callback that is being run. Init's report of true installs
    // the counter, and the owner's move behind the camera then sends the false that the counter
    // hears.
    second->callback = [&](bool) { second->callback = [&](bool) { ++replaced; }; };
    second->Init(1, 1.0f, owner, root);
    owner->transform()->SetPosition({0, 0, -10});
    player->RunFrames(2);
    EXPECT_EQ(replaced, 1) << "the replacement hears the next change";
}

TEST_F(HUDTest, GlobalDataRegistersDisplaysByObjectId) {
    HUD* a = MakeHUD();
    HUD* b = MakeHUD();
    GlobalData::AddHUD(7, a);
    EXPECT_EQ(GlobalData::GetHUD(7).get(), a);
    GlobalData::AddHUD(7, b);
    EXPECT_EQ(GlobalData::GetHUD(7).get(), b) << "an id already present is replaced";
    EXPECT_EQ(GlobalData::GetHUD(8), nullptr);

    HUD* dead = MakeHUD();
    // Taken while the display is alive, so that AddHUD receives a reference to a destroyed object.
    // The plain null is the separate case with id 9.
    Engine::Ref<Engine::Behaviour> deadRef(dead);
    Engine::Object::DestroyImmediate(dead->gameObject());
    GlobalData::AddHUD(7, deadRef);
    GlobalData::AddHUD(9, nullptr);
    EXPECT_EQ(GlobalData::GetHUD(7).get(), b) << "a destroyed or missing display is ignored";
    // Only id 7 is stored, so looking up the unknown id 8 did not leave an empty entry behind
    // either.
    EXPECT_EQ(GlobalData::AllHUDs.size(), 1u);

    // AddHUD accepts other behaviours at compile time, so the type is checked when it runs. A
    // camera is refused before anything is stored under the id.
    auto* notHud = GameObject::Create("x")->AddComponent<Engine::Camera>();
    EXPECT_THROW(GlobalData::AddHUD(10, notHud), std::invalid_argument);
    EXPECT_EQ(GlobalData::GetHUD(10), nullptr);

    // The entry is not removed when its display dies; the lookup gives null for it until the
    // registry is cleared.
    Engine::Object::DestroyImmediate(b->gameObject());
    EXPECT_EQ(GlobalData::GetHUD(7), nullptr) << "a display destroyed since reads as absent";
    GlobalData::ClearAllUnits();
    EXPECT_TRUE(GlobalData::AllHUDs.empty());
}

TEST_F(HUDTest, ScriptsRegisterDisplaysAndHearTheirChanges) {
    MakeCamera();
    GameObject* owner = GameObject::Create("Tank");
    owner->transform()->SetPosition({0, 0, 10});
    MakeHUD();
    // The names are Lua globals so that the later snippets can use them. The callback is assigned
    // before Init, otherwise the first report would be lost and seen would lack its "true".
    Run("owner = GameObject.Find('Tank') root = GameObject.Find('HUDRoot') "
        "hud = GameObject.Find('HUD'):GetComponent(HUD) "
        "seen = {} "
        "hud.callback = function(s) seen[#seen + 1] = tostring(s) end "
        "hud:Init(5, 1.5, owner, root) "
        "GlobalData.AddHUD(3, hud) "
        "same = GlobalData.GetHUD(3) == hud and GlobalData.AllHUDs[3] == hud "
        "none = GlobalData.GetHUD(4) == nil");
    EXPECT_TRUE(Bool("return same and none"));
    EXPECT_EQ(String("return table.concat(seen, ',')"), "true");
    EXPECT_EQ(Number("return hud.Height"), 1.5);
    owner->transform()->SetPosition({0, 0, -10});
    player->RunFrames(2);
    EXPECT_EQ(String("return table.concat(seen, ',')"), "true,false");
    EXPECT_EQ(String("return tostring(hud.InScreen) .. tostring(hud:CheckInScreen())"), "falsefalse");
    EXPECT_NE(Error("GlobalData.AddHUD(3, owner:GetComponent(Transform))"), "");
    // Ids are 16-bit signed numbers, so 70000 has to raise an error instead of wrapping round to
    // another object's id.
    EXPECT_NE(Error("GlobalData.AddHUD(70000, hud)").find("outside -32768..32767"), std::string::npos);
}

} // namespace
