/*
 * Checks that a selector turns its templates into one live beam at a time, swaps that beam on
 * request and passes show and hide on to its animator. The fixture builds inactive templates and
 * puts them in the selector's list; each test then calls CreateBeam and looks at the current beam
 * and the selector's child count. A replaced beam is expected to be gone only once a frame has
 * run, so the children are counted after RunFrame.
 */
#include "ui/BeamSelector.h"
#include "engine/anim/Animator.h"
#include "engine/lua/LuaFixture.h"
#include "engine/scene/GameObject.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Game;
using Engine::GameObject;

namespace {

// A selector with two beam templates, each with an animator that has the states "Show" and "Hide".
class BeamSelectorTest : public LuaFixture {
protected:
    void SetUp() override {
        LuaFixture::SetUp();
        selector = GameObject::Create("Selector")->AddComponent<BeamSelector>();
        // The order fixes the indices: BeamA is 0 and BeamB is 1, so 2 and -1 are the nearest
        // indices outside the list.
        for (const char* name : {"BeamA", "BeamB"}) {
            GameObject* beam = GameObject::Create(name);
            auto* animator = beam->AddComponent<Engine::Animator>();
            animator->AddState("Idle");
            animator->AddState("Show");
            animator->AddState("Hide");
            beam->SetActive(false);
            selector->beams.push_back(beam);
        }
    }
    int Instances() const { return selector->transform()->childCount(); }
    BeamSelector* selector = nullptr;
};

TEST_F(BeamSelectorTest, CreatingAgainLeavesOneBeam) {
    selector->CreateBeam(0);
    Engine::Ref<GameObject> first = selector->beam;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name(), "BeamA(Clone)");
    selector->CreateBeam(1);
    EXPECT_EQ(selector->beam->name(), "BeamB(Clone)");
    player->RunFrame();
    EXPECT_EQ(first, nullptr) << "the old beam is gone by the frame's end";
    EXPECT_EQ(selector->beam->transform()->parent(), selector->transform());
    EXPECT_EQ(Instances(), 1);
    EXPECT_NE(selector->beams[0], nullptr) << "the templates stay";
}

TEST_F(BeamSelectorTest, ABadIndexKeepsTheCurrentBeam) {
    selector->CreateBeam(1);
    Engine::Ref<GameObject> current = selector->beam;
    EXPECT_THROW(selector->CreateBeam(2), std::out_of_range);
    EXPECT_THROW(selector->CreateBeam(-1), std::out_of_range);
    // The destroyed template keeps its slot, so index 0 is still in range but refers to nothing,
    // which is a different error from a bad index.
    Engine::Object::DestroyImmediate(selector->beams[0].get());
    EXPECT_THROW(selector->CreateBeam(0), std::invalid_argument);
    player->RunFrame();
    EXPECT_EQ(selector->beam, current);
    EXPECT_EQ(Instances(), 1);
}

TEST_F(BeamSelectorTest, ShowAndHidePlayTheBeamsStates) {
    // No beam has been created yet, so both calls have to do nothing.
    selector->Show();
    selector->Hide();
    selector->CreateBeam(0);
    auto* animator = selector->beam->GetComponent<Engine::Animator>();
    selector->Show();
    EXPECT_EQ(animator->currentState(), "Show");
    selector->Hide();
    EXPECT_EQ(animator->currentState(), "Hide");
}

TEST_F(BeamSelectorTest, ScriptsSwapBeams) {
    Run("s = GameObject.Find('Selector'):GetComponent(BeamSelector) s:CreateBeam(0) s:CreateBeam(1) "
        "s:Show()");
    EXPECT_EQ(String("return s.beam.name"), "BeamB(Clone)");
    EXPECT_NE(Error("s:CreateBeam(5)").find("BeamSelector.CreateBeam: index 5"), std::string::npos);
}

} // namespace
