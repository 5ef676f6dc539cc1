/*
 * Checks a pop-up text that rises and fades for a set time and then reports to its callback.
 * MakePop creates the objects and calls Init with the current recorder, Set starts the show, and
 * each frame advances the clock, the height and the opacity. When the time is up the pop-up does
 * not end by itself: it keeps reporting until someone calls Over on it, often the handler itself.
 * Tests that need a new recorder must therefore replace it before MakePop.
 */
#include "ui/HUDPOP.h"
#include "engine/app/Screen.h"
#include "engine/lua/LuaFixture.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Graphic.h"
#include "script/Callbacks.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Game;
using Engine::GameObject;
using Engine::Vector3;

namespace {

// Counts "Over" and runs an optional action inside it.
class OverRecorder final : public HUDPOPCallback {
public:
    void Over() override {
        // Counted before the action runs, so a report whose handler destroys the pop-up still
        // shows in the total.
        ++calls;
        if (action) action();
    }
    int calls = 0;
    std::function<void()> action;
};

// An 800 x 600 screen, a main camera at the origin looking along +z, frames of 1/8 s (exact halves), a
// pop-up text under a pop-up layer.
class HUDPOPTest : public LuaFixture {
protected:
    void SetUp() override {
        // Set before the base SetUp so that the player starts with it. An eighth is exact in
        // binary, so eight frames add up to exactly one second with no rounding to blur the last
        // frame.
        options.frameDelta = 0.125f;
        LuaFixture::SetUp();
        Engine::Screen::SetResolution(800, 600);
    }
    Engine::Camera* MakeCamera() {
        GameObject* go = GameObject::Create("Cam");
        go->SetTag("MainCamera");
        return go->AddComponent<Engine::Camera>();
    }
    HUDPOP* MakePop(bool withRoot = true) {
        root = GameObject::CreateUI("PopRoot");
        GameObject* go = GameObject::CreateUI("Pop");
        go->transform()->SetParent(root->transform());
        // The text has to be on the same object before Init, which picks it up as the pop-up's
        // label.
        label = go->AddComponent<Engine::Text>();
        HUDPOP* pop = go->AddComponent<HUDPOP>();
        pop->Init(withRoot ? root : nullptr, recorder);
        return pop;
    }
    // Red, one second, rising 80 pixels a second from 10 m ahead.
    static void Start(HUDPOP* pop) { pop->Set("-120", 24, 1, 0, 0, 1, 1.0f, 80.0f, 0, 0, 10); }

    GameObject* root = nullptr;
    Engine::Text* label = nullptr;
    std::shared_ptr<OverRecorder> recorder = std::make_shared<OverRecorder>();
};

TEST_F(HUDPOPTest, FadesLinearlyThenReportsOverEveryFrameUntilEnded) {
    MakeCamera();
    HUDPOP* pop = MakePop();
    EXPECT_EQ(pop->text.get(), label);
    EXPECT_EQ(pop->popRoot.get(), root->GetComponent<Engine::RectTransform>());
    Start(pop);
    EXPECT_TRUE(pop->Show);
    EXPECT_EQ(label->text, "-120");
    EXPECT_EQ(label->fontSize(), 24);
    EXPECT_NEAR(pop->transform()->position().x, 400.0f, 0.05f);
    EXPECT_NEAR(pop->transform()->position().y, 300.0f, 0.05f);

    // Four frames make 4 * 0.125 = 0.5 s, and each frame adds 80 * 0.125 = 10 pixels of height.
    player->RunFrames(4);
    EXPECT_FLOAT_EQ(pop->showSecond, 0.5f);
    EXPECT_TRUE(pop->InScreen);
    EXPECT_NEAR(label->color.a, 0.5f, 1e-5f) << "half its time, half its opacity";
    EXPECT_EQ(label->color.r, 1.0f);
    EXPECT_EQ(label->color.g, 0.0f);
    EXPECT_NEAR(pop->transform()->position().y, 300.0f + 4 * 10.0f, 0.1f) << "80 pixels a second";
    EXPECT_EQ(recorder->calls, 0);

    player->RunFrames(3);
    EXPECT_EQ(recorder->calls, 0) << "still showing at 7/8 s";
    // The eighth frame brings the clock to exactly 1 s, so reaching the length already counts as
    // over.
    player->RunFrame();
    EXPECT_EQ(recorder->calls, 1) << "its second is over";
    player->RunFrames(3);
    EXPECT_EQ(recorder->calls, 4) << "every frame until it is ended";

    // Ending the pop-up resets its clock and parks it but sends no report of its own, so the count
    // stays at 4.
    pop->Over();
    EXPECT_FALSE(pop->Show);
    EXPECT_EQ(pop->showSecond, 0.0f);
    EXPECT_EQ(pop->transform()->position().y, -60000.0f) << "parked far below the screen";
    player->RunFrames(3);
    EXPECT_EQ(recorder->calls, 4);
}

TEST_F(HUDPOPTest, KeepsRisingFromWhereItIsOnScreenWhenTheCameraMoves) {
    Engine::Camera* camera = MakeCamera();
    HUDPOP* pop = MakePop();
    Start(pop);
    player->RunFrames(2);
    camera->transform()->SetPosition({-2, 0, 0});
    // The horizontal position is projected anew from the world position, while the height
    // continues from its last screen value. A camera move thus shifts the pop-up sideways without
    // undoing its rise.
    const float x = camera->WorldToScreenPoint(pop->worldPosition).x;
    const float y = pop->transform()->position().y;
    player->RunFrame();
    EXPECT_NEAR(pop->transform()->position().x, x, 0.1f);
    EXPECT_NEAR(pop->transform()->position().y, y + 10.0f, 0.1f);
    EXPECT_NEAR(pop->screenPosition.y, y + 10.0f, 0.1f);
}

TEST_F(HUDPOPTest, OffScreenOrWithoutALayerTransparentButStillRisesAndTimesOut) {
    const struct {
        const char* name;
        bool withRoot;
        Vector3 start;
        bool rises;
    } rows[] = {
        {"no pop-up layer", false, {0, 0, 10}, true},
        {"behind the camera", true, {0, 0, -10}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Restart(options);
        // A new recorder per row starts the count at zero; it has to exist before MakePop hands it
        // to Init.
        recorder = std::make_shared<OverRecorder>();
        MakeCamera();
        HUDPOP* pop = MakePop(row.withRoot);
        pop->Set("x", 20, 1, 1, 1, 1, 1.0f, 80.0f, row.start.x, row.start.y, row.start.z);
        const float y = pop->transform()->position().y;
        player->RunFrames(2);
        EXPECT_FALSE(pop->InScreen);
        EXPECT_EQ(label->color.a, 0.0f);
        // For the point behind the camera the height is left unchecked, and just the transparency
        // and the timing are asserted.
        if (row.rises) {
            EXPECT_NEAR(pop->transform()->position().y, y + 20.0f, 0.1f);
        }
        // With the two frames above this makes eight, so the full second has passed exactly once.
        player->RunFrames(6);
        EXPECT_EQ(recorder->calls, 1);
    }
}

TEST_F(HUDPOPTest, SetDoesNotRestartTheClock) {
    MakeCamera();
    HUDPOP* pop = MakePop();
    Start(pop);
    player->RunFrames(2);
    // The second Set comes at 0.25 s. Had it reset the clock, six more frames would reach only
    // 0.75 s and no report would arrive.
    Start(pop);
    EXPECT_FLOAT_EQ(pop->showSecond, 0.25f);
    player->RunFrames(6);
    EXPECT_EQ(recorder->calls, 1);
}

TEST_F(HUDPOPTest, AnOverHandlerMayDestroyOrEndThePopUp) {
    MakeCamera();
    HUDPOP* pop = MakePop();
    Engine::Ref<HUDPOP> ref(pop);
    // The handler destroys the pop-up from inside its own update on the eighth frame. The ninth
    // frame shows that nothing reports afterwards.
    recorder->action = [&] { Engine::Object::DestroyImmediate(pop->gameObject()); };
    Start(pop);
    player->RunFrames(9);
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(recorder->calls, 1);

    recorder = std::make_shared<OverRecorder>();
    HUDPOP* second = MakePop();
    recorder->action = [&] { second->Over(); };
    Start(second);
    // The report comes on frame 8 and ends the pop-up, so frames 9 to 12 must stay silent.
    player->RunFrames(12);
    EXPECT_EQ(recorder->calls, 1) << "ended inside its own report";
    EXPECT_FALSE(second->Show);
}

TEST_F(HUDPOPTest, ScriptsDriveAPopUpThroughATable) {
    MakeCamera();
    MakePop();
    // Half a second is four frames, so the table's Over runs on the fourth and ends the pop-up,
    // and the last two of the six frames add nothing to the count.
    Run("pop = GameObject.Find('Pop'):GetComponent(HUDPOP) "
        "over = 0 "
        "pop:Init(GameObject.Find('PopRoot'), { Over = function(self) over = over + 1 pop:Over() end }) "
        "pop:Set('hit', 18, 0, 1, 0, 1, 0.5, 40, 0, 0, 10)");
    EXPECT_TRUE(Bool("return pop.Show"));
    player->RunFrames(6);
    EXPECT_EQ(Number("return over"), 1);
    EXPECT_FALSE(Bool("return pop.Show"));
    EXPECT_EQ(Number("return pop.screenPosition.y"), -60000);
}

} // namespace
