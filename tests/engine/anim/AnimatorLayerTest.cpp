/*
 * Exercises an animator whose layers each run their own states while reading one shared set of
 * parameters. The tests cover transitions, the choice of clock, weights, bad layer indices,
 * replacing whole parts of the controller and loading it from scene text. Time passes only through
 * player frames, 60 to the second, and a parameter change takes effect in the next frame.
 */
#include "engine/anim/Animator.h"
#include "engine/assets/AssetDecoders.h"
#include "engine/assets/ObjectTree.h"
#include "engine/assets/ObjectTreeError.h"
#include "engine/core/LogCapture.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "support/PlayerFixture.h"

#include <gmock/gmock.h>

using namespace Engine;
using ::testing::HasSubstr;

namespace {

using AnimatorLayerTest = PlayerFixture;

// A turret: the base layer aims, an upper layer fires on its own clock.
Animator* MakeTurret() {
    // The order of the calls matters: a state needs its layer to exist and a transition needs both
    // of its states, otherwise the add throws. The first state added to a layer is the one it
    // starts in, here Idle and Ready.
    auto* animator = GameObject::Create("Turret")->AddComponent<Animator>();
    animator->AddParameter("fire_01", AnimatorControllerParameterType::Trigger);
    animator->AddParameter("state", AnimatorControllerParameterType::Int);
    // The base layer exists from the start as index 0, so the first added layer gets index 1.
    EXPECT_EQ(1, animator->AddLayer("Fire", 0.5f));
    animator->AddState("Idle", 1.0f, true);
    animator->AddState("Open", 0.5f, false);
    animator->AddState("Ready", 1.0f, true, 1);
    animator->AddState("Shoot", 0.25f, false, 1);
    animator->AddTransition({"Idle", "Open", "state", Animator::ConditionMode::Equals, 2.0f});
    animator->AddTransition({"Ready", "Shoot", "fire_01", Animator::ConditionMode::If, 0, 1, 1});
    // Leads back to Ready once Shoot has played its 0.25 s. The last number in each of these two
    // rows is the layer.
    animator->AddTransition({"Shoot", "Ready", "", Animator::ConditionMode::If, 0, 1, 1});
    return animator;
}

TEST_F(AnimatorLayerTest, LayersRunTheirOwnStatesOverSharedParameters) {
    Animator* animator = MakeTurret();
    ASSERT_EQ(2, animator->layerCount());
    EXPECT_EQ(0, animator->GetLayerIndex("Base Layer"));
    EXPECT_EQ(1, animator->GetLayerIndex("Fire"));
    EXPECT_EQ(-1, animator->GetLayerIndex("fire")) << "names match exactly";
    EXPECT_EQ("Fire", animator->GetLayerName(1));
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(1).IsName("Ready"));

    animator->SetTrigger("fire_01");
    player->RunFrame();
    EXPECT_EQ("Idle", animator->currentState(0)) << "the base layer has no transition on the trigger";
    EXPECT_EQ("Shoot", animator->currentState(1));
    const AnimatorStateInfo shoot = animator->GetCurrentAnimatorStateInfo(1);
    EXPECT_FLOAT_EQ(0.25f, shoot.length);
    EXPECT_FALSE(shoot.loop);
    // A state answers to its short name and to layer name, dot, state name. The full path hash is
    // taken from the long form.
    EXPECT_TRUE(shoot.IsName("Fire.Shoot")) << "the full path names the layer";
    EXPECT_EQ(Animator::StringToHash("Fire.Shoot"), shoot.fullPathHash);
    EXPECT_FALSE(shoot.IsName("Base Layer.Shoot"));

    // The shot lasts 15 frames, so 16 leave one to spare for the change of state.
    player->RunFrames(16); // 0.25 s at 60 frames a second ends the shot
    EXPECT_EQ("Ready", animator->currentState(1));
    // Only the base layer has a transition on this parameter, so the upper layer must stay in
    // Ready.
    animator->SetInteger("state", 2);
    player->RunFrame();
    EXPECT_EQ("Open", animator->currentState(0));
    EXPECT_EQ("Ready", animator->currentState(1));
}

// The state sits on layer 1, so each row also shows that upper layers follow the animator's clock.
// The expected value is the animator's elapsed time divided by 2 s: at speed 2, one real second
// gives 2 s and thus 1.0. That value also shows that a looping state does not wrap back to 0.
TEST_F(AnimatorLayerTest, StatesAdvanceByTheAnimatorsClock) {
    struct Row {
        const char* name;
        AnimatorUpdateMode mode;
        float speed;
        float timeScale;
        bool enabled;
        float expected; // normalised time of the looping 2 s state after 60 frames (1 s of real time)
    };
    const Row rows[] = {
        {"scaled time", AnimatorUpdateMode::Normal, 1.0f, 1.0f, true, 0.5f},
        {"speed doubles", AnimatorUpdateMode::Normal, 2.0f, 1.0f, true, 1.0f},
        {"time scale halves", AnimatorUpdateMode::Normal, 1.0f, 0.5f, true, 0.25f},
        {"unscaled ignores the time scale", AnimatorUpdateMode::UnscaledTime, 1.0f, 0.0f, true, 0.5f},
        {"physics steps at the fixed step", AnimatorUpdateMode::AnimatePhysics, 1.0f, 1.0f, true, 0.5f},
        {"physics stops with the time scale", AnimatorUpdateMode::AnimatePhysics, 1.0f, 0.0f, true, 0.0f},
        {"disabled holds", AnimatorUpdateMode::Normal, 1.0f, 1.0f, false, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Restart(options);
        auto* animator = GameObject::Create("Flag")->AddComponent<Animator>();
        animator->AddLayer("Wave", 1.0f);
        animator->AddState("Wave", 2.0f, true, 1);
        animator->updateMode = row.mode;
        animator->speed = row.speed;
        animator->SetEnabled(row.enabled);
        Time::SetTimeScale(row.timeScale);
        player->RunFrames(60);
        // The scale is static, so it is put back before the next row starts.
        Time::SetTimeScale(1.0f);
        // 0.02 of a 2 s state is 0.04 s, which leaves room for frames and physics steps that do
        // not line up exactly.
        EXPECT_NEAR(row.expected, animator->GetCurrentAnimatorStateInfo(1).normalizedTime, 0.02f);
    }
}

// Weights are held between 0 and 1, and setting the base layer's weight is ignored without an
// error. A layer index out of range throws, while a state that cannot be found only logs a
// warning.
TEST_F(AnimatorLayerTest, WeightsPlayAndBadLayers) {
    Animator* animator = MakeTurret();
    EXPECT_FLOAT_EQ(1.0f, animator->GetLayerWeight(0));
    EXPECT_FLOAT_EQ(0.5f, animator->GetLayerWeight(1));
    animator->SetLayerWeight(1, 2.0f);
    EXPECT_FLOAT_EQ(1.0f, animator->GetLayerWeight(1)) << "clamped";
    animator->SetLayerWeight(1, -1.0f);
    EXPECT_FLOAT_EQ(0.0f, animator->GetLayerWeight(1));
    animator->SetLayerWeight(0, 0.0f);
    EXPECT_FLOAT_EQ(1.0f, animator->GetLayerWeight(0)) << "the base layer always weighs 1";

    animator->Play("Shoot", -1, 0.5f);
    EXPECT_EQ("Shoot", animator->currentState(1)) << "layer -1 finds the layer that has the state";
    // Play takes effect at once, with no frame in between, and starts halfway through the state.
    EXPECT_FLOAT_EQ(0.5f, animator->GetCurrentAnimatorStateInfo(1).normalizedTime);
    // The hash of a full path picks both the layer and the state.
    animator->Play(Animator::StringToHash("Base Layer.Open"));
    EXPECT_EQ("Open", animator->currentState(0));
    {
        LogCapture log;
        // Naming a layer limits the search to it. Shoot lives on layer 1, so layer 0 keeps its
        // current state and the call only warns.
        animator->Play("Shoot", 0);
        EXPECT_EQ("Open", animator->currentState(0));
        EXPECT_TRUE(log.Contains("state 'Shoot' could not be found", LogLevel::Warning));
    }

    // Both layers return to their first state. The weight, last set to 0, goes back to the 0.5
    // given to AddLayer.
    animator->Rebind();
    EXPECT_EQ("Idle", animator->currentState(0));
    EXPECT_EQ("Ready", animator->currentState(1));
    EXPECT_FLOAT_EQ(0.5f, animator->GetLayerWeight(1)) << "Rebind restores the default weight";

    // These are the nearest indices outside 0 and 1. Play accepts -1 as a request to search, but
    // here it is an error like any other.
    for (int bad : {-1, 2}) {
        SCOPED_TRACE(bad);
        try {
            animator->GetLayerWeight(bad);
            ADD_FAILURE() << "no error";
        } catch (const std::out_of_range& e) {
            EXPECT_THAT(e.what(), HasSubstr("Animator 'Turret': GetLayerWeight: layerIndex " +
                                            std::to_string(bad) + " is outside the 2 layers"));
        }
        EXPECT_THROW(animator->SetLayerWeight(bad, 1), std::out_of_range);
        EXPECT_THROW(animator->GetCurrentAnimatorStateInfo(bad), std::out_of_range);
        EXPECT_THROW(animator->AddState("X", 1, true, bad), std::out_of_range);
    }
    // Unlike an unknown state, an index past the last layer throws.
    EXPECT_THROW(animator->Play("Idle", 5), std::out_of_range);
    EXPECT_THROW(animator->AddLayer("Fire"), std::invalid_argument);
    EXPECT_THROW(animator->AddState("Ready", 1, true, 1), std::invalid_argument);
    EXPECT_NO_THROW(animator->AddState("Ready", 1, true, 0)) << "a name is unique per layer";
    EXPECT_THROW(animator->AddTransition({"Idle", "Shoot", "", Animator::ConditionMode::If, 0, 1, 0}),
                 std::invalid_argument)
        << "a transition stays inside its layer";
}

// Each setter replaces a whole list and checks it against the rest of the controller first, so a
// refused call leaves the old list in place.
TEST_F(AnimatorLayerTest, ControllerPartsReplaceAndCheckTogether) {
    Animator* animator = MakeTurret();
    // Dropping a parameter a transition reads is refused and changes nothing.
    AnimatorControllerParameter state;
    state.name = "state";
    state.type = AnimatorControllerParameterType::Int;
    // The new list lacks "fire_01", which the transition from Ready to Shoot reads.
    EXPECT_THROW(animator->SetParameters({state}), std::invalid_argument);
    EXPECT_EQ(2, animator->parameterCount());
    // Reordered parameters keep feeding the transitions that name them.
    auto reordered = animator->parameters();
    // Swapping changes the position of both parameters, so the transitions have to find them again
    // by name and not by their old index.
    std::swap(reordered[0], reordered[1]);
    animator->SetParameters(reordered);
    animator->SetTrigger("fire_01");
    player->RunFrame();
    EXPECT_EQ("Shoot", animator->currentState(1));

    EXPECT_EQ(3u, animator->transitions().size());
    EXPECT_EQ(1, animator->transitions()[1].layer);
    const auto states = animator->states();
    ASSERT_EQ(4u, states.size());
    EXPECT_EQ(1, states[2].layer);

    EXPECT_THROW(animator->SetLayers({{"A", 1}, {"A", 0}}), std::invalid_argument);
    EXPECT_EQ(2, animator->layerCount());
    // With two layers, index 2 is one too high. The four old states must survive the failed call.
    EXPECT_THROW(animator->SetStates({{"Z", 1, true, 2}}), std::out_of_range);
    EXPECT_EQ(4u, animator->states().size());
    // An empty list still leaves the base layer, but states and transitions are dropped along with
    // the layers they were on.
    animator->SetLayers({});
    EXPECT_EQ(1, animator->layerCount());
    EXPECT_EQ("Base Layer", animator->GetLayerName(0));
    EXPECT_TRUE(animator->states().empty()) << "the states lived on the old layers";
    EXPECT_TRUE(animator->transitions().empty());
}

TEST_F(AnimatorLayerTest, ContentAuthorsTheWholeController) {
    AssetContext context;
    // The text lists transitions before states, and both before the layers they refer to. Loading
    // must therefore accept the parts in any order and check them against each other only when all
    // are known.
    const char* scene = R"({ "objects": [ { "name": "Beam", "components": [ { "type": "Animator",
      "updateMode": "UnscaledTime",
      "transitions": [ { "from": "Hidden", "to": "Show", "parameter": "Start", "layer": 1 } ],
      "states": [ { "name": "Idle" }, { "name": "Hidden", "layer": 1 },
                  { "name": "Show", "length": 0.5, "loop": false, "layer": 1 } ],
      "parameters": [ { "name": "Start", "type": "Bool" } ],
      "layers": [ { "name": "Base Layer" }, { "name": "Overlay", "defaultWeight": 0.75 } ] } ] } ] })";
    const auto roots = ObjectTree::BuildScene(scene, context, SceneManager::GetActiveScene());
    ASSERT_EQ(1u, roots.size());
    auto* animator = roots[0]->GetComponent<Animator>();
    ASSERT_NE(nullptr, animator);
    EXPECT_EQ(AnimatorUpdateMode::UnscaledTime, animator->updateMode);
    EXPECT_EQ(1, animator->GetLayerIndex("Overlay"));
    EXPECT_FLOAT_EQ(0.75f, animator->GetLayerWeight(1));
    // Hidden is the first state listed for layer 1, so that layer starts in it.
    EXPECT_EQ("Hidden", animator->currentState(1));
    animator->SetBool("Start", true);
    player->RunFrame();
    EXPECT_EQ("Show", animator->currentState(1));

    // No layers are listed here, so only the base layer exists and layer 3 is out of range.
    const char* bad = R"({ "objects": [ { "name": "Beam", "components": [ { "type": "Animator",
      "states": [ { "name": "Idle", "layer": 3 } ] } ] } ] })";
    try {
        ObjectTree::BuildScene(bad, context, SceneManager::GetActiveScene());
        ADD_FAILURE() << "no error";
    } catch (const ObjectTreeError& e) {
        // The animator's own error reaches the caller as an ObjectTreeError that also names the
        // field at fault.
        EXPECT_THAT(e.what(), HasSubstr("field states"));
        EXPECT_THAT(e.what(), HasSubstr("layer 3 is outside the 1 layers"));
    }
}

} // namespace
