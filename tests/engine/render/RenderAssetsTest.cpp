/*
 * Feeds small JSON documents through the asset decoders and checks the materials, shaders, meshes
 * and scenes that come out. Decoded assets go into a map keyed by asset name, and the context
 * given to each decode looks references up in that same map, so an asset has to be loaded before a
 * document that names it. Loaded shaders also enter a process-wide registry, which the tests query
 * and the fixture clears. The tests follow destruction as well: handles read as absent once their
 * object is destroyed, even if something still holds it.
 */
#include "engine/assets/AssetDecoders.h"
#include "engine/assets/ObjectTree.h"
#include "engine/math/Quaternion.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"
#include "support/PlayerFixture.h"

#include <gmock/gmock.h>

#include <map>
#include <memory>

using namespace Engine;
using ::testing::HasSubstr;

namespace {

// Decodes documents the way an archive does and serves them to each other by name.
class RenderAssetsTest : public PlayerFixture {
protected:
    void TearDown() override {
        // A test may already have destroyed some of these. Such a handle tests false and is
        // skipped, so nothing is destroyed twice.
        for (auto& [name, asset] : assets)
            if (asset) Object::DestroyImmediate(asset.get());
        // The registry is shared by all tests in the process, so a shader left in it could be
        // found by a later one.
        Shader::ClearRegistry();
        PlayerFixture::TearDown();
    }
    AssetContext Context(const std::string& entry) {
        AssetContext context;
        context.document = "battle.ab:" + entry;
        // The lookup happens when the decoder asks, so it sees whatever has been loaded by then.
        // An unknown name gives null, which the material decoder reports as an error naming the
        // asset. The lambda captures the fixture, so a context must not outlive the test.
        context.resolveAsset = [this](std::string_view name) -> Object* {
            const auto it = assets.find(std::string(name));
            return it == assets.end() ? nullptr : it->second.get();
        };
        return context;
    }
    Object* Load(const std::string& entry, std::string_view json) {
        Object* asset = AssetDecoders::Decode(entry, json, Context(entry));
        // The key drops the extension, so "Arm.mesh" is found as "Arm". Loading another entry with
        // the same asset name replaces the handle, and a decode that throws stores nothing.
        assets[AssetDecoders::AssetName(entry)] = Ref<Object>(asset);
        return asset;
    }

    std::map<std::string, Ref<Object>> assets;
};

TEST_F(RenderAssetsTest, MaterialsFindTheirShaderTexturesAndValues) {
    // The data is 4 x 4 pixels at four bytes each, 64 bytes. The texture must be in the map before
    // Body.mat is decoded, because that document refers to it by name.
    assets["camo"] = Ref<Object>(new Texture2D("camo", 4, 4, std::vector<std::uint8_t>(64)));
    auto* shader = dynamic_cast<Shader*>(
        Load("shaders/Tank.shader",
             R"({ "name": "Shader Graphs/Tank", "properties": ["_CamoTex", "_Metallic"] })"));
    ASSERT_NE(nullptr, shader);
    EXPECT_EQ(shader, Shader::Find("Shader Graphs/Tank").get()) << "loading puts it in the loaded set";

    auto* body = dynamic_cast<Material*>(Load("Body.mat", R"({ "shader": "Shader Graphs/Tank",
        "floats": { "_Metallic": 0.25 }, "colors": { "_Color": [1, 0.5, 0] },
        "vectors": { "_Wind": [1, 2, 3, 4] }, "textures": { "_CamoTex": "camo", "_BumpTex": null },
        "textureOffsets": { "_CamoTex": [0.5, 0] }, "renderQueue": 2450, "keywords": ["_EMISSION"] })"));
    ASSERT_NE(nullptr, body);
    EXPECT_EQ("Body", body->name());
    EXPECT_EQ(shader, body->shader().get());
    EXPECT_FLOAT_EQ(0.25f, body->GetFloat("_Metallic"));
    // The document lists three numbers for the colour, and the alpha that was left out becomes 1.
    EXPECT_EQ(Color(1, 0.5f, 0, 1), body->GetColor("_Color"));
    EXPECT_EQ(Vector4(1, 2, 3, 4), body->GetVector("_Wind"));
    EXPECT_EQ(assets["camo"].get(), body->GetTexture("_CamoTex"));
    EXPECT_EQ(Vector2(0.5f, 0), body->GetTextureOffset("_CamoTex"));
    EXPECT_EQ(2450, body->renderQueue);
    EXPECT_TRUE(body->IsKeywordEnabled("_EMISSION"));
    EXPECT_EQ(Material::Shared(body).get(), body) << "a shared asset renderers can hold";

    // A shader that is not loaded yet: the material keeps its name for re-binding.
    auto* glass = dynamic_cast<Material*>(Load("Glass.mat", R"({ "shader": "Hidden/SeparableGlassBlur" })"));
    ASSERT_NE(nullptr, glass);
    EXPECT_EQ("Hidden/SeparableGlassBlur", glass->shader()->name());
    // The material gets a shader object that carries the name, but it is not entered in the
    // registry, so a lookup still fails until the real one is loaded.
    EXPECT_EQ(nullptr, Shader::Find("Hidden/SeparableGlassBlur"));

    // Destroyed with its archive: it leaves the loaded set, and a material's handle reads absent.
    Ref<Material> held(body);
    // This handle is held across the destruction below, so the other handle going absent is due to
    // DestroyImmediate and not to the last owner letting go.
    auto keep = Material::Shared(body);
    Object::DestroyImmediate(shader);
    EXPECT_EQ(nullptr, Shader::Find("Shader Graphs/Tank"));
    Object::DestroyImmediate(body);
    EXPECT_FALSE(held);
}

TEST_F(RenderAssetsTest, ThePipelinesShadersAreAlwaysThereAndContentMayReplaceThem) {
    // Starting from an empty registry shows that the built-in shaders don't depend on anything
    // having been loaded.
    Shader::ClearRegistry();
    const auto unlit = Shader::Find(Shader::BUILTIN_UNLIT);
    ASSERT_NE(nullptr, unlit);
    EXPECT_EQ(unlit, Shader::Find("Universal Render Pipeline/Unlit"));
    for (const std::string& name : Shader::BuiltinNames()) {
        SCOPED_TRACE(name);
        ASSERT_NE(nullptr, Shader::Find(name));
        EXPECT_EQ(name, Shader::Find(name)->name());
    }
    EXPECT_EQ(nullptr, Shader::Find("Shader Graphs/Tank")) << "content shaders come with content";
    Material destroyed(unlit); // as a vehicle makes its destroyed look
    destroyed.SetTexture("_BaseMap", nullptr);
    EXPECT_EQ(Shader::BUILTIN_UNLIT, destroyed.shader()->name());

    auto* own =
        Load("Unlit.shader", R"({ "name": "Universal Render Pipeline/Unlit", "properties": ["_BaseMap"] })");
    EXPECT_EQ(own, Shader::Find(Shader::BUILTIN_UNLIT).get()) << "a loaded shader comes first";
    // Destroying the loaded shader uncovers the built-in again, and the comparison shows it is the
    // same object as before, not a new one.
    Object::DestroyImmediate(own);
    EXPECT_EQ(unlit, Shader::Find(Shader::BUILTIN_UNLIT)) << "and the pipeline's is back once it goes";
    // The local handle still holds the shader here, so the registry has to notice that the object
    // was destroyed and must not hand it out again.
    Object::DestroyImmediate(unlit.get());
    ASSERT_NE(nullptr, Shader::Find(Shader::BUILTIN_UNLIT)) << "a destroyed built-in is made again";
    EXPECT_TRUE(Ref<Shader>(Shader::Find(Shader::BUILTIN_UNLIT).get()));
}

TEST_F(RenderAssetsTest, ASkinnedMeshAuthoredInContentBends) {
    // The second bind pose has -1 in the y translation, which moves vertices into the elbow's
    // space, one unit up. The second vertex lists both bones, but its weights 0 and 1 make it
    // follow the elbow alone.
    Load("Arm.mesh", R"({ "vertices": [[0, 0.5, 0], [0, 2, 0]], "uv": [[0, 0], [0, 1]],
        "boneWeights": [ { "bones": [0], "weights": [1] }, { "bones": [0, 1], "weights": [0, 1] } ],
        "bindposes": [ [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1], [1,0,0,0, 0,1,0,-1, 0,0,1,0, 0,0,0,1] ] })");
    Load("Skin.mat", R"({ "shader": "Standard" })");
    const char* scene = R"({ "objects": [ { "name": "Arm",
        "components": [ { "type": "SkinnedMeshRenderer", "sharedMesh": { "asset": "Arm" },
          "sharedMaterial": { "asset": "Skin" },
          "bones": [ { "ref": "Arm/Shoulder", "component": "Transform" },
                     { "ref": "Arm/Shoulder/Elbow", "component": "Transform" } ] } ],
        "children": [ { "name": "Shoulder",
          "children": [ { "name": "Elbow", "transform": { "position": [0, 1, 0], "rotation": [0, 0, 90] } } ] } ] } ] })";
    // The scene names its mesh and material as assets, so both are loaded first. The bones are
    // paths to objects in the same scene, including children of the object that refers to them.
    const auto roots = ObjectTree::BuildScene(scene, Context("Arm.scene"), SceneManager::GetActiveScene());
    ASSERT_EQ(1u, roots.size());
    auto* skin = roots[0]->GetComponent<SkinnedMeshRenderer>();
    ASSERT_NE(nullptr, skin);
    ASSERT_EQ(2u, skin->bones().size());
    Mesh baked("Baked");
    skin->BakeMesh(baked);
    // The vertex (0, 2, 0) becomes (0, 1, 0) in the elbow's space, the quarter turn lays it along
    // x, and adding the elbow's position gives a height of 1 where the unbent arm has 2.
    const Vector3 expected = Vector3(0, 1, 0) + Quaternion::Euler(0, 0, 90) * Vector3(0, 1, 0);
    EXPECT_NEAR(expected.x, baked.vertices()[1].x, 1e-4f);
    EXPECT_NEAR(expected.y, baked.vertices()[1].y, 1e-4f);
    EXPECT_EQ(2u, baked.uv().size());

    // A copy bends by its own bones.
    GameObject* copy = GameObject::Instantiate(*roots[0]);
    auto* copied = copy->GetComponent<SkinnedMeshRenderer>();
    ASSERT_EQ(2u, copied->bones().size());
    // Instantiating must redirect the bone references to the copy's own children. If they still
    // pointed at the original, straightening the copy below would move both arms.
    EXPECT_EQ(copy->transform()->Find("Shoulder/Elbow"), copied->bones()[1].get());
    EXPECT_EQ(skin->sharedMesh, copied->sharedMesh) << "the mesh is shared, not copied";
    // With the elbow straight, the vertex returns to its authored height of 2.
    copied->bones()[1]->SetLocalRotation(Quaternion::identity);
    copied->BakeMesh(baked);
    EXPECT_NEAR(2.0f, baked.vertices()[1].y, 1e-4f);
    // The same mesh is baked into again, so each bake has to replace the earlier vertices instead
    // of adding to them.
    skin->BakeMesh(baked);
    EXPECT_NEAR(expected.y, baked.vertices()[1].y, 1e-4f) << "the original keeps its bend";
}

TEST_F(RenderAssetsTest, BadDocumentsAreErrorsNamingTheEntryAndTheMember) {
    struct Row {
        const char* entry;
        const char* json;
        const char* message;
    };
    // Messages give the path to the offending member, down to the index in a list. In the
    // triangles row there is one vertex, so 0 is the sole valid index and the 1 at position 2 is
    // refused. A bone index of 0.5 is refused because it is not a whole number.
    const Row rows[] = {
        {"A.mat", "[1]", "battle.ab:A.mat: a material is a JSON object"},
        {"A.mat", "{}", "a material needs a \"shader\" name"},
        {"A.mat", R"({ "shader": "S", "floats": { "_X": "high" } })", "floats._X: expected a number"},
        {"A.mat", R"({ "shader": "S", "colors": { "_C": [1] } })", "colors._C: expected a colour"},
        {"A.mat", R"({ "shader": "S", "textures": { "_MainTex": "nowhere" } })",
         "textures._MainTex: no asset 'nowhere'"},
        {"A.shader", R"({ "properties": [1] })", "properties: expected a list of names"},
        {"A.mesh", R"({ "vertices": [[0, 0]] })", "vertices[0]: expected a list of 3 numbers"},
        {"A.mesh", R"({ "vertices": [[0, 0, 0]], "triangles": [0, 0, 1] })", "triangles[2] = 1 is outside"},
        {"A.mesh", R"({ "vertices": [[0, 0, 0]], "boneWeights": [ { "bones": [0.5], "weights": [1] } ] })",
         "boneWeights[0].bones[0]: expected a bone index"},
        {"A.mesh", R"({ "vertices": [], "bindposes": [[1, 0]] })",
         "bindposes[0]: expected a list of 16 numbers"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        try {
            Load(row.entry, row.json);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            // A substring match lets most rows leave out the "battle.ab:" prefix with the entry
            // name, which the first row checks.
            EXPECT_THAT(e.what(), HasSubstr(row.message));
        }
    }
}

} // namespace
