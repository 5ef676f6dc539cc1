/*
 * Decodes animation clips from JSON and plays one through a scene that refers to it by asset name.
 * The good path goes from AssetDecoders to a clip, through the context's resolver into ObjectTree,
 * and ends in an Animation component that plays it. The bad path checks that a decoding error
 * names both the document and the faulty field.
 */
#include "engine/anim/Animation.h"
#include "engine/anim/AnimationClip.h"
#include "engine/assets/AssetDecoders.h"
#include "engine/assets/ObjectTree.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "support/PlayerFixture.h"

#include <gmock/gmock.h>

using namespace Engine;
using ::testing::HasSubstr;

namespace {

using ClipAssetTest = PlayerFixture;

// The resolver captures the caller's reference, so the clip variable must outlive the returned
// context. It knows the name "destroy" only and answers null for others.
AssetContext Context(Ref<Object>& clip) {
    AssetContext context;
    context.document = "scenery.ab:House.scene";
    context.resolveAsset = [&clip](std::string_view name) -> Object* {
        return name == "destroy" ? clip.get() : nullptr;
    };
    return context;
}

TEST_F(ClipAssetTest, SceneryPlaysItsDestroyClipFromTheArchive) {
    AssetContext own;
    own.document = "scenery.ab:destroy.anim";
    Ref<Object> clip(
        AssetDecoders::Decode("anims/destroy.anim", R"({ "length": 0.5, "wrapMode": "Once" })", own));
    auto* asClip = dynamic_cast<AnimationClip*>(clip.get());
    ASSERT_NE(nullptr, asClip);
    // The JSON holds no name; the clip is called after its file, without folder or extension.
    EXPECT_EQ("destroy", asClip->name());
    EXPECT_FLOAT_EQ(0.5f, asClip->length());

    const char* scene = R"({ "objects": [ { "name": "House", "components": [
        { "type": "Animation", "playAutomatically": false, "clips": [ { "asset": "destroy" } ] } ] } ] })";
    const auto roots = ObjectTree::BuildScene(scene, Context(clip), SceneManager::GetActiveScene());
    // Asserted rather than expected, since roots[0] below needs an element.
    ASSERT_EQ(1u, roots.size());
    auto* animation = roots[0]->GetComponent<Animation>();
    ASSERT_NE(nullptr, animation);
    EXPECT_TRUE(animation->Play("destroy"));
    player->RunFrames(29);
    EXPECT_TRUE(animation->isPlaying());
    player->RunFrames(1);
    EXPECT_FALSE(animation->isPlaying()) << "a 0.5 s clip ends after 30 frames";

    Object::DestroyImmediate(clip.get()); // its archive unloads with its objects
    EXPECT_FALSE(clip);
}

TEST_F(ClipAssetTest, BadClipsAreErrorsNamingTheEntry) {
    // Each row pairs a JSON text with a fragment its error must contain. A length of -1 gives the
    // same message as a missing one.
    const char* rows[][2] = {
        {"{}", "a clip needs a \"length\""},
        {R"({ "length": -1 })", "a clip needs a \"length\""},
        {R"({ "length": 1, "wrapMode": "Sometimes" })", "wrapMode: expected Default, Once"},
        {R"({ "length": 1, "frameRate": 0 })", "frameRate: expected a positive number"},
    };
    AssetContext context;
    context.document = "scenery.ab:bad.anim";
    for (const auto& row : rows) {
        SCOPED_TRACE(row[0]);
        try {
            // Should decoding succeed by mistake, the new object is destroyed before the failure
            // is recorded, so it does not linger into later tests.
            Object::DestroyImmediate(AssetDecoders::Decode("bad.anim", row[0], context));
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            // The prefix comes from context.document, not from the path given to Decode.
            EXPECT_THAT(e.what(), HasSubstr("scenery.ab:bad.anim: "));
            EXPECT_THAT(e.what(), HasSubstr(row[1]));
        }
    }
}

} // namespace
