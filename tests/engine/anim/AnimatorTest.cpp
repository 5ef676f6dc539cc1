/*
 * Drives the Animator state machine and the older Animation component frame by frame through the
 * fixture's player, then checks which state or clip is active. Setting a parameter does not move
 * the state machine by itself; a transition is taken while a frame runs, so the tests set a value,
 * run frames and look. A frame lasts 1/60 s, so a state or clip of 0.5 s spans 30 frames. Misuse
 * at run time is logged and ignored, while a bad controller definition throws.
 */
#include "engine/anim/Animator.h"
#include "engine/anim/Animation.h"
#include "engine/core/LogCapture.h"
#include "engine/scene/GameObject.h"
#include "support/PlayerFixture.h"

using namespace Engine;

namespace {

using AnimatorTest = PlayerFixture;

// States and parameters are added before the transitions because AddTransition throws on names it
// does not know. Idle is added first and is therefore the starting state. Fire lasts 0.5 s, does
// not loop and goes back to Idle by exit time.
Animator* MakeAnimator() {
    auto* animator = GameObject::Create("Turret")->AddComponent<Animator>();
    animator->AddParameter("fire_01", AnimatorControllerParameterType::Trigger);
    animator->AddParameter("state", AnimatorControllerParameterType::Int);
    animator->AddParameter("open", AnimatorControllerParameterType::Bool);
    animator->AddParameter("speed", AnimatorControllerParameterType::Float);
    animator->AddState("Idle");
    animator->AddState("Fire", 0.5f, false);
    animator->AddTransition({"Idle", "Fire", "fire_01"});
    animator->AddTransition({"Fire", "Idle", "", Animator::ConditionMode::If, 0.0f, 1.0f});
    return animator;
}

TEST_F(AnimatorTest, TriggersFireTheirTransitionOnceAndAreConsumed) {
    Animator* animator = MakeAnimator();
    EXPECT_EQ("Idle", animator->currentState());
    animator->SetTrigger("fire_01");
    player->RunFrame();
    EXPECT_EQ("Fire", animator->currentState());
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Fire"));
    // Fire fills 30 frames, so 31 leaves one to spare.
    player->RunFrames(31); // the fire state ends after 0.5 s and goes back by exit time
    EXPECT_EQ("Idle", animator->currentState());
    // A trigger that was still set would send Idle back to Fire here, and five frames are too few
    // for Fire to end again and hide it.
    player->RunFrames(5);
    EXPECT_EQ("Idle", animator->currentState()) << "the trigger was used up";

    animator->SetTrigger("fire_01");
    // No frame runs between the two calls, so the trigger is gone before a transition can read it.
    animator->ResetTrigger("fire_01");
    player->RunFrame();
    EXPECT_EQ("Idle", animator->currentState());
}

TEST_F(AnimatorTest, TypedParametersKeepValuesAndRejectTheWrongKind) {
    Animator* animator = MakeAnimator();
    animator->SetInteger("state", 3);
    animator->SetBool("open", true);
    // Written by hash and read back by name, as both must reach the same parameter.
    animator->SetFloat(Animator::StringToHash("speed"), 0.5f);
    EXPECT_EQ(3, animator->GetInteger("state"));
    EXPECT_TRUE(animator->GetBool("open"));
    EXPECT_EQ(0.5f, animator->GetFloat("speed"));

    LogCapture log;
    // Neither of these calls throws. Each logs a warning, and "state" keeps its 3 instead of
    // becoming 9.
    animator->SetFloat("state", 9.0f);
    animator->SetInteger("missing", 1);
    EXPECT_EQ(3, animator->GetInteger("state"));
    EXPECT_TRUE(log.Contains("parameter 'state' is a Int, not a Float", LogLevel::Warning));
    EXPECT_TRUE(log.Contains("parameter 'missing' does not exist", LogLevel::Warning));

    // Rebind returns the parameters to their defaults, 0 and false here because MakeAnimator sets
    // no others.
    animator->Rebind();
    EXPECT_EQ(0, animator->GetInteger("state"));
    EXPECT_FALSE(animator->GetBool("open"));
}

TEST_F(AnimatorTest, PlayJumpsToNamedStates) {
    Animator* animator = MakeAnimator();
    animator->Play("Fire", -1, 0.5f);
    EXPECT_EQ("Fire", animator->currentState());
    // Play acts at once, without a frame. Normalized time is a fraction of the state's length: 0.5
    // means 0.25 s into Fire.
    EXPECT_FLOAT_EQ(0.5f, animator->GetCurrentAnimatorStateInfo(0).normalizedTime);
    LogCapture log;
    animator->Play("Nope");
    EXPECT_EQ("Fire", animator->currentState());
    EXPECT_TRUE(log.Contains("state 'Nope' could not be found"));
    animator->SetEnabled(false);
    // Fire has 0.25 s left, about 15 frames, so an enabled animator would be back in Idle well
    // before the 60 frames are over.
    player->RunFrames(60);
    EXPECT_EQ("Fire", animator->currentState()) << "a disabled animator does not advance";
}

TEST_F(AnimatorTest, ControllerRejectsBadDefinitions) {
    Animator* animator = MakeAnimator();
    // A name can be used once whatever the type: "state" already exists as an Int.
    EXPECT_THROW(animator->AddParameter("state", AnimatorControllerParameterType::Float),
                 std::invalid_argument);
    EXPECT_THROW(animator->AddState("Idle"), std::invalid_argument);
    EXPECT_THROW(animator->AddState("Zero", 0.0f), std::invalid_argument);
    EXPECT_THROW(animator->AddTransition({"Idle", "Nowhere", "fire_01"}), std::invalid_argument);
    EXPECT_THROW(animator->AddTransition({"Idle", "Fire", "ghost"}), std::invalid_argument);
}

TEST_F(AnimatorTest, ContentSetsTheWholeControllerAndBadListsChangeNothing) {
    auto* animator = GameObject::Create("Door")->AddComponent<Animator>();
    AnimatorControllerParameter open;
    open.name = "open";
    open.type = AnimatorControllerParameterType::Bool;
    // With a default of true the condition holds from the start, so the first frame goes from
    // Closed to Opened without a SetBool.
    open.defaultBool = true;
    animator->SetParameters({open});
    animator->SetStates({{"Closed", 1.0f, true}, {"Opened", 0.5f, false}});
    animator->SetTransitions({{"Closed", "Opened", "open", Animator::ConditionMode::If}});
    EXPECT_TRUE(animator->GetBool("open")) << "defaults apply";
    EXPECT_EQ("Closed", animator->currentState());
    player->RunFrame();
    EXPECT_EQ("Opened", animator->currentState());

    AnimatorControllerParameter twice = open;
    // The list is refused as a whole: its valid first entry is not applied either, and the count
    // stays at 1.
    EXPECT_THROW(animator->SetParameters({open, twice}), std::invalid_argument);
    EXPECT_EQ(1, animator->parameterCount());
    EXPECT_THROW(animator->SetStates({{"A", 1.0f, true}, {"A", 1.0f, true}}), std::invalid_argument);
    EXPECT_EQ(2u, animator->states().size());
    EXPECT_THROW(animator->SetTransitions({{"Opened", "Ajar", ""}}), std::invalid_argument);
    EXPECT_EQ(1u, animator->transitions().size());
}

TEST_F(AnimatorTest, LegacyClipsPlayByNameAndStopAtTheirEnd) {
    auto* animation = GameObject::Create("Door")->AddComponent<Animation>();
    animation->playAutomatically = false;
    animation->AddClip(std::make_shared<AnimationClip>("open", 0.5f), "open");
    animation->AddClip(std::make_shared<AnimationClip>("spin", 0.5f, WrapMode::Loop), "spin");
    EXPECT_FALSE(animation->Play("missing"));
    EXPECT_TRUE(animation->Play("open"));
    EXPECT_TRUE(animation->IsPlaying("open"));
    // 29 frames are about 0.483 s, just short of the end; the 30th reaches 0.5 s and stops the
    // clip.
    player->RunFrames(29);
    EXPECT_TRUE(animation->isPlaying());
    player->RunFrames(1);
    EXPECT_FALSE(animation->isPlaying());

    animation->Play("spin");
    // 90 frames are 1.5 s, three rounds of the looping 0.5 s clip.
    player->RunFrames(90);
    EXPECT_TRUE(animation->IsPlaying("spin"));
    animation->Play("open");
    EXPECT_FALSE(animation->IsPlaying("spin")) << "playing one clip stops the others";
}

} // namespace
