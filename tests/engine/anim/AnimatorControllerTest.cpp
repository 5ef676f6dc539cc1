/*
 * Exercises animator controllers as shared assets, from setting their definitions to what an
 * Animator plays. States, transitions and clips are set on a controller, an Animator applies them,
 * and frames stepped through the fixture's player show the resulting state and clip. An override
 * controller sits between the two and swaps clips by name, leaving the base alone. The same
 * objects are then built from JSON documents through the decoders and from a Lua script, with
 * refused input checked by its message. Order matters throughout: parameters and states go in
 * before the transitions and motions that name them.
 */
#include "engine/anim/AnimatorOverrideController.h"
#include "engine/anim/RuntimeAnimatorController.h"
#include "engine/assets/AssetDecoders.h"
#include "engine/assets/ObjectTree.h"
#include "engine/lua/LuaFixture.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

#include <gmock/gmock.h>

#include <memory>
#include <stdexcept>
#include <string>

using namespace Engine;
using ::testing::HasSubstr;

namespace {

using AnimatorControllerTest = LuaFixture;

std::shared_ptr<AnimationClip> Clip(const char* name, float length) {
    return std::make_shared<AnimationClip>(name, length);
}

// A door: Closed until "open" is set, then Open (a clip of its own length), back on exit time.
struct Door {
    // Both clips are held here as well, so the raw pointers the tests compare against stay valid
    // even after a controller has dropped its motions.
    std::shared_ptr<AnimationClip> idle = Clip("idle", 2.0f), swing = Clip("swing", 0.5f);
    RuntimeAnimatorController* controller = new RuntimeAnimatorController("Door");
    // Parameters and states come first because the later calls look them up by name: a transition
    // to an unknown state is refused, and so is a motion for one. The states must also precede the
    // motions, since setting states clears the motions already there.
    Door() {
        controller->SetParameters({{"open", 0, AnimatorControllerParameterType::Trigger}});
        controller->SetStates({{"Closed", 1.0f, true, 0}, {"Open", 1.0f, false, 0}});
        controller->SetTransitions({{"Closed", "Open", "open"}, {"Open", "Closed", ""}});
        controller->SetMotion("Closed", idle);
        controller->SetMotion("Open", swing);
    }
    // The controller is a raw pointer owned by this struct, so it goes when the test's Door leaves
    // scope, including after a failed ASSERT.
    ~Door() { Object::DestroyImmediate(controller); }
};

TEST_F(AnimatorControllerTest, AnAnimatorPlaysItsControllersStatesForTheirClipsLengths) {
    Door door;
    Animator* a = GameObject::Create("Door")->AddComponent<Animator>();
    a->SetRuntimeAnimatorController(door.controller);
    EXPECT_EQ(door.controller, a->runtimeAnimatorController());
    EXPECT_EQ("Closed", a->currentState());
    // The state is defined with a length of 1.0 and its clip lasts 2.0 s, so a result of 1 would
    // mean the motion was ignored.
    EXPECT_FLOAT_EQ(2.0f, a->GetCurrentAnimatorStateInfo(0).length) << "the clip's length, not the state's";
    EXPECT_EQ(door.idle.get(), a->GetCurrentClip(0));
    EXPECT_EQ(1, a->parameterCount());

    // The trigger only takes effect when a frame runs, so one frame is needed before the state
    // reads Open.
    a->SetTrigger("open");
    player->RunFrame();
    EXPECT_EQ("Open", a->currentState());
    player->RunFrames(31); // 0.5 s at 60 frames a second, then the exit
    EXPECT_EQ("Closed", a->currentState());

    // A second animator shares the asset; dropping it keeps what was applied.
    Animator* b = GameObject::Create("Door2")->AddComponent<Animator>();
    b->SetRuntimeAnimatorController(door.controller);
    // Setting null detaches the controller without clearing the states already applied, which is
    // why b can still find Open afterwards.
    b->SetRuntimeAnimatorController(nullptr);
    EXPECT_EQ(nullptr, b->runtimeAnimatorController());
    EXPECT_TRUE(b->HasState("Open"));

    // A changed definition applies afresh at the next frame.
    door.controller->SetStates({{"Shut", 1.0f, true, 0}});
    player->RunFrame();
    EXPECT_EQ("Shut", a->currentState());
    // New states come without motions, so Shut has no clip until SetMotion is called for it.
    EXPECT_EQ(nullptr, a->GetCurrentClip(0));
    EXPECT_TRUE(b->HasState("Open")) << "b no longer follows the controller";
}

TEST_F(AnimatorControllerTest, AnOverrideReplacesClipsByNameWhereTheAnimatorIs) {
    Door door;
    auto* over = new AnimatorOverrideController(door.controller);
    over->SetName("HeavyDoor");
    // The count covers the base's clips that could be replaced, not the replacements made: it is 2
    // here before any SetClip.
    EXPECT_EQ(2, over->overridesCount());
    EXPECT_EQ(door.swing.get(), over->GetClip("swing")) << "no replacement yet: the original";

    Animator* a = GameObject::Create("Door")->AddComponent<Animator>();
    a->SetRuntimeAnimatorController(over);
    a->SetTrigger("open");
    player->RunFrame();
    ASSERT_EQ("Open", a->currentState());

    auto slow = Clip("slow_swing", 2.0f);
    // The replacement is made while Open is already playing, so it has to reach a running Animator
    // and not just the next one to be set up.
    over->SetClip("swing", slow);
    EXPECT_EQ(slow.get(), over->GetClip("swing"));
    // 31 frames are about 0.52 s, past the end of the 0.5 s swing but only about a quarter of the
    // 2 s replacement, so the state must still be Open.
    player->RunFrames(31);
    EXPECT_EQ("Open", a->currentState()) << "the replaced clip is longer, and the state kept its place";
    EXPECT_EQ(slow.get(), a->GetCurrentClip(0));
    EXPECT_FLOAT_EQ(2.0f, a->GetCurrentAnimatorStateInfo(0).length);
    // The list follows the base's order with each replacement in its original's place: idle stays
    // at 0 and slow_swing takes the slot of swing at 1.
    const auto clips = over->animationClips();
    ASSERT_EQ(2u, clips.size());
    EXPECT_EQ(door.idle.get(), clips[0]);
    EXPECT_EQ(slow.get(), clips[1]);
    EXPECT_EQ(2u, door.controller->animationClips().size());
    EXPECT_EQ(door.swing.get(), door.controller->animationClips()[1]) << "the base keeps its own clips";

    // A copy plays the same clips where the original stands, and follows the override too.
    Animator* copy = GameObject::Instantiate(*a);
    EXPECT_EQ(over, copy->runtimeAnimatorController());
    EXPECT_EQ("Open", copy->currentState());
    EXPECT_EQ(slow.get(), copy->GetCurrentClip(0));

    // Open has been playing for a little over 0.5 s by now, so with the short swing back the next
    // frame takes the exit transition in both animators. The copy closes on the same frame because
    // it was made with the original's place in the state.
    over->SetClip("swing", nullptr);
    EXPECT_EQ(door.swing.get(), over->GetClip("swing")) << "null puts the original back";
    player->RunFrame();
    EXPECT_EQ("Closed", copy->currentState()) << "back to the 0.5 s swing, the state is past its end";
    EXPECT_EQ("Closed", a->currentState());
    // The override is destroyed before the Door it is based on. The animator's reference then
    // reads as null, while the states and clips last applied, by now the base's own, keep playing.
    Object::DestroyImmediate(over);
    player->RunFrame();
    EXPECT_EQ(nullptr, a->runtimeAnimatorController());
    EXPECT_EQ(door.idle.get(), a->GetCurrentClip(0)) << "what was applied stays";
    a->Play("Open");
    EXPECT_EQ(door.swing.get(), a->GetCurrentClip(0));
}

// Each row makes one refused call on a fresh door and compares the whole message, then checks that
// nothing was half applied. To add a row, give a call that throws and its exact text, including
// the index or name of the offending entry.
TEST_F(AnimatorControllerTest, BadControllerInputIsAnErrorNamingTheEntryAndChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(RuntimeAnimatorController&, AnimatorOverrideController&)> act;
        const char* message;
    };
    const Case cases[] = {
        {"repeated parameter",
         [](auto& c, auto&) {
             // The index in the message is the second entry's, and the text points back to the
             // first: entry 1 repeats entry 0.
             c.SetParameters({{"x", 0, AnimatorControllerParameterType::Float},
                              {"x", 0, AnimatorControllerParameterType::Int}});
         },
         "RuntimeAnimatorController 'Door': parameters[1]: 'x' is already parameters[0]"},
        {"dropping a parameter a transition reads", [](auto& c, auto&) { c.SetParameters({}); },
         "RuntimeAnimatorController 'Door': parameters: no parameter 'open'"},
        {"state outside the layers",
         [](auto& c, auto&) {
             // The door sets no layers of its own and has one, so layer 0 is the only valid index
             // and 2 is refused.
             c.SetStates({{"Fly", 1.0f, true, 2}});
         },
         "RuntimeAnimatorController 'Door': states[0]: layer 2 is outside the 1 layers"},
        {"transition to a missing state",
         [](auto& c, auto&) {
             // Closed exists and Gone does not, so the message has to say which end of the
             // transition failed, here "(to)".
             c.SetTransitions({{"Closed", "Gone", ""}});
         },
         "RuntimeAnimatorController 'Door': transitions: layer 'Base Layer' has no state 'Gone' (to)"},
        {"motion of a missing state", [](auto& c, auto&) { c.SetMotion("Gone", nullptr); },
         "RuntimeAnimatorController 'Door': SetMotion: no state 'Gone' in layer 0"},
        {"override of a clip the base lacks", [](auto&, auto& o) { o.SetClip("fly", Clip("f", 1)); },
         "AnimatorOverrideController 'Heavy': SetClip: controller 'Door' has no clip 'fly'"},
        {"override based on itself", [](auto&, auto& o) { o.SetRuntimeAnimatorController(&o); },
         "AnimatorOverrideController 'Heavy': runtimeAnimatorController 'Heavy' is this controller or based "
         "on it"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Door door;
        // Declared after the door, so it is destroyed first, while its base still exists.
        AnimatorOverrideController over(door.controller);
        over.SetName("Heavy");
        // Taken before the call so that a list replaced ahead of the check that fails would show
        // up as a different count.
        const auto before = door.controller->transitions().size();
        try {
            row.act(*door.controller, over);
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_EQ(row.message, std::string(e.what()));
        }
        EXPECT_EQ(before, door.controller->transitions().size());
        EXPECT_EQ(2u, door.controller->states().size());
        EXPECT_EQ(1u, door.controller->parameters().size());
        // Matters for the row that bases the override on itself: the refused assignment must leave
        // the old base in place.
        EXPECT_EQ(door.controller, over.runtimeAnimatorController());
    }
}

// An archive with two clips and the controller entry that names them.
struct DoorArchive {
    std::shared_ptr<AnimationClip> idle = Clip("idle", 2.0f), swing = Clip("swing", 0.5f);
    Ref<Object> controller;
    AssetContext Context(const char* document) {
        AssetContext c;
        c.document = document;
        // The controller is looked up when the name is asked for, not when the context is made, so
        // a context created before decoding finds "door" once the member is set. The lambda holds
        // this, so the archive must outlive its contexts. Unknown names give null, which the
        // decoders turn into an error.
        c.resolveAsset = [this](std::string_view name) -> Object* {
            if (name == "idle") return idle.get();
            if (name == "swing") return swing.get();
            if (name == "door") return controller.get();
            return nullptr;
        };
        return c;
    }
};

// Fields in the document's (alphabetical) order would set the motions before the states clear them.
const char* const kDoorController = R"({
    "transitions": [ { "from": "Closed", "to": "Open", "parameter": "open" }, { "from": "Open", "to": "Closed" } ],
    "states": [ { "name": "Closed" }, { "name": "Open", "loop": false } ],
    "parameters": [ { "name": "open", "type": "Trigger" } ],
    "motions": [ { "asset": "idle" }, { "asset": "swing" } ] })";

TEST_F(AnimatorControllerTest, AControllerEntryOfAnArchiveDrivesTheAnimatorsThatNameIt) {
    DoorArchive archive;
    auto context = archive.Context("doors.ab:door.controller");
    // The object's name comes from the path without its folder and extension, so
    // "anims/door.controller" gives "door". The context's document string is what error messages
    // start with.
    archive.controller = AssetDecoders::Decode("anims/door.controller", kDoorController, context);
    auto* controller = dynamic_cast<RuntimeAnimatorController*>(archive.controller.get());
    ASSERT_NE(nullptr, controller);
    EXPECT_EQ("door", controller->name());
    // Motions in the document are matched to states by position: entry 1, swing, belongs to state
    // 1, Open.
    EXPECT_EQ(archive.swing.get(), controller->GetMotion("Open"));

    const char* scene = R"({ "objects": [ { "name": "Gate", "components": [
        { "type": "Animator", "runtimeAnimatorController": { "asset": "door" } } ] } ] })";
    const auto roots =
        ObjectTree::BuildScene(scene, archive.Context("doors.ab:Gate.scene"), SceneManager::GetActiveScene());
    ASSERT_EQ(1u, roots.size());
    auto* animator = roots[0]->GetComponent<Animator>();
    ASSERT_NE(nullptr, animator);
    EXPECT_EQ(controller, animator->runtimeAnimatorController());
    EXPECT_FLOAT_EQ(2.0f, animator->GetCurrentAnimatorStateInfo(0).length);
    animator->SetTrigger("open");
    player->RunFrame();
    EXPECT_EQ(archive.swing.get(), animator->GetCurrentClip(0));

    // An override entry of the same archive: its base by asset, clips by the names they replace.
    auto slow = Clip("slow_swing", 3.0f);
    auto overContext = archive.Context("doors.ab:heavy.overrideController");
    // The original resolver is copied before it is replaced. Calling overContext.resolveAsset from
    // inside the new lambda would call that lambda again without end.
    const auto resolve = overContext.resolveAsset;
    overContext.resolveAsset = [&](std::string_view name) -> Object* {
        return name == "slow_swing" ? slow.get() : resolve(name);
    };
    Ref<Object> heavy = AssetDecoders::Decode(
        "anims/heavy.overrideController",
        R"({ "controller": { "asset": "door" }, "clips": { "swing": { "asset": "slow_swing" } } })",
        overContext);
    auto* over = dynamic_cast<AnimatorOverrideController*>(heavy.get());
    ASSERT_NE(nullptr, over);
    EXPECT_EQ("heavy", over->name());
    EXPECT_EQ(controller, over->runtimeAnimatorController());
    animator->SetRuntimeAnimatorController(over);
    // Play switches state at once, so the replaced clip can be read without running a frame.
    animator->Play("Open");
    EXPECT_EQ(slow.get(), animator->GetCurrentClip(0));
    struct Bad {
        const char* document;
        const char* message;
    };
    // The rows cover a clip the base lacks, an asset that exists but is not a clip, an asset that
    // is not a controller, and an unknown field.
    const Bad bad[] = {
        {R"({ "controller": { "asset": "door" }, "clips": { "walk": null } })",
         "field clips.walk: AnimatorOverrideController 'bad': SetClip: controller 'door' has no clip 'walk'"},
        {R"({ "controller": { "asset": "door" }, "clips": { "swing": { "asset": "door" } } })",
         "field clips.swing: no animation clip 'door' in this archive or the loaded ones"},
        {R"({ "controller": { "asset": "idle" } })",
         "field runtimeAnimatorController: asset 'idle' is not a"},
        {R"({ "base": { "asset": "door" } })", "AnimatorOverrideController has no authored field 'base'"},
    };
    for (const Bad& row : bad) {
        SCOPED_TRACE(row.document);
        try {
            // The result goes straight to DestroyImmediate, so a document that decodes when it
            // should not is reported without leaving its object behind.
            Object::DestroyImmediate(
                AssetDecoders::Decode("bad.overrideController", row.document, overContext));
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            // The prefix comes from the context's document, while the 'bad' in the messages comes
            // from the path given to Decode.
            EXPECT_THAT(e.what(), HasSubstr("doors.ab:heavy.overrideController: "));
            EXPECT_THAT(e.what(), HasSubstr(row.message));
        }
    }
    Object::DestroyImmediate(over);
    Object::DestroyImmediate(controller); // its archive unloads with its objects
    EXPECT_FALSE(archive.controller);
}

TEST_F(AnimatorControllerTest, BadControllerEntriesAreErrorsNamingTheDocumentAndTheField) {
    // Each row is a document and its complete message. A document without layers still has one, so
    // layer 1 is already out of range, and a null motion still counts as an entry, giving 2 clips
    // for 1 state.
    const char* rows[][2] = {
        {"[]", "doors.ab:bad.controller: a controller is a JSON object"},
        {R"({ "speed": 2 })",
         "doors.ab:bad.controller: RuntimeAnimatorController has no authored field 'speed'"},
        {R"({ "states": [ { "name": "A", "layer": 1 } ] })",
         "doors.ab:bad.controller: (document) field states: RuntimeAnimatorController 'bad': states[0]: "
         "layer 1 is "
         "outside the 1 layers"},
        {R"({ "states": [ { "name": "A" } ], "motions": [ null, { "asset": "idle" } ] })",
         "doors.ab:bad.controller: (document) field motions: RuntimeAnimatorController 'bad': motions: 2 "
         "clips for "
         "1 states"},
        {R"({ "states": [ { "name": "A" } ], "motions": [ { "asset": "walk" } ] })",
         "doors.ab:bad.controller: (document) field motions[0]: no asset 'walk' in this archive or the "
         "loaded ones"},
    };
    DoorArchive archive;
    const auto context = archive.Context("doors.ab:bad.controller");
    for (const auto& row : rows) {
        SCOPED_TRACE(row[0]);
        try {
            Object::DestroyImmediate(AssetDecoders::Decode("bad.controller", row[0], context));
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), row[1]);
        }
    }
}

TEST_F(AnimatorControllerTest, AScriptBuildsAControllerAndOverridesAClip) {
    // The Animator has to exist before the script runs, because the script finds it by its
    // object's name.
    GameObject::Create("Gate")->AddComponent<Animator>();
    // All but the state definition are globals, so that the separate calls below can still reach
    // them.
    Run(R"(
        idle = AnimationClip("idle", 1.5)
        ctrl = RuntimeAnimatorController("Gate")
        local s = AnimatorStateDefinition()
        s.name = "Idle"
        ctrl.states = { s }
        ctrl:SetMotion("Idle", idle)
        over = AnimatorOverrideController(ctrl)
        over:SetClip("idle", AnimationClip("idle_damaged", 3))
        anim = GameObject.Find("Gate"):GetComponent(Animator)
        anim.runtimeAnimatorController = over
    )");
    EXPECT_EQ("idle_damaged", String("return anim:GetCurrentClip(0).name"));
    // The replacement's 3 s, not the 1.5 s of the clip it stands in for.
    EXPECT_EQ(3.0, Number("return anim:GetCurrentAnimatorStateInfo(0).length"));
    EXPECT_TRUE(Bool("return anim.runtimeAnimatorController == over"));
    EXPECT_TRUE(Bool("return over.runtimeAnimatorController == ctrl"));
    EXPECT_EQ(1.0, Number("return over.overridesCount"));
    EXPECT_EQ("idle", String("return ctrl.animationClips[0].name"));
    // The override was never named, so the quotes in the message are empty, while the base is
    // named by its constructor argument.
    EXPECT_THAT(Error("over:SetClip('walk', idle)"),
                HasSubstr("AnimatorOverrideController '': SetClip: controller 'Gate' has no clip 'walk'"));
    Run("Object.Destroy(over) Object.Destroy(ctrl)");
    player->RunFrame(); // destroyed at the end of the frame
}

} // namespace
