/*
 * Covers the rendering, audio, animation, memory and event helpers along with the blur,
 * lookup-texture, lightmap and OBJ export components. The tests build small scenes by hand, call a
 * helper or attach a component, and then read back the engine state, the recorded command list,
 * the log or the written text. Some effects happen as soon as a component is added, others only
 * once the player runs a frame, so the order of setup, attachment and RunFrame matters. Shader
 * registrations, supported formats, loaders and memory collectors are shared through static calls
 * or members, and whatever a test changes there has to be put back.
 */
#include "util/CommandBufferBlur.h"
#include "util/ExportSceneToObj.h"
#include "util/FixLightMap.h"
#include "util/GameUtil.h"
#include "util/PreIntLookup.h"

#include "support/PlayerFixture.h"
#include "support/TempDir.h"

#include "engine/anim/Animator.h"
#include "engine/render/Texture2D.h"
#include "engine/app/Application.h"
#include "engine/app/Screen.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/LogCapture.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MissingReferenceException.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/LayerMask.h"
#include "engine/ui/EventTrigger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace Engine;
using Game::GameUtil;

namespace {

// Gives each test a known screen size and an empty shader registry. The registry is cleared on
// both sides, so a test that needs a shader must register it itself, and one that expects it to be
// absent can rely on that.
class GameUtilRender : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        // The blur test's expected sizes and offsets are derived from 800x600; changing it here
        // breaks those numbers.
        Screen::SetResolution(800, 600);
        Shader::ClearRegistry();
    }
    void TearDown() override {
        Shader::ClearRegistry();
        PlayerFixture::TearDown();
    }
    // The tag is what lets the layer helpers find this camera; without it they would behave as if
    // there were no main camera.
    static Camera* MainCamera() {
        GameObject* go = GameObject::Create("Main Camera");
        go->SetTag("MainCamera");
        return go->AddComponent<Camera>();
    }
};

TEST_F(GameUtilRender, HidenLayerThenShowLayerRestoresTheCullingMask) {
    GameUtil::HidenLayer("Water"); // no main camera: nothing happens
    Camera* cam = MainCamera();
    const int water = LayerMask::NameToLayer("Water");
    cam->cullingMask = 0x7fff00ff;
    GameUtil::HidenLayer("Water");
    EXPECT_EQ(0x7fff00ff & ~(1 << water), cam->cullingMask);
    // Hiding twice must leave the same mask: the bit is cleared, not toggled, or this second call
    // would show the layer again.
    GameUtil::HidenLayer("Water");
    EXPECT_EQ(0x7fff00ff & ~(1 << water), cam->cullingMask);
    GameUtil::ShowLayer("Water");
    EXPECT_EQ(0x7fff00ff | (1 << water), cam->cullingMask);
    EXPECT_THROW(GameUtil::HidenLayer("NoSuchLayer"), std::invalid_argument);
}

TEST_F(GameUtilRender, PlaySoundRestartsOnlyWhenInterrupting) {
    struct Row {
        const char* name;
        bool playing, interrupt;
        float expectedTime;
    };
    // The sources hold raw clip pointers and outlive their loop pass, so the clips are owned out
    // here until the test ends.
    std::vector<std::unique_ptr<AudioClip>> clips;
    const Row rows[] = {
        {"idle source starts", false, false, 0.0f},
        {"playing source keeps going", true, false, 0.5f},
        {"playing source restarts", true, true, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* source = GameObject::Create("S")->AddComponent<AudioSource>();
        clips.push_back(std::make_unique<AudioClip>("engine", 1, 1000, 2000));
        source->clip = clips.back().get();
        if (row.playing) {
            source->Play();
            // Moves away from 0 so a restart can be told from continued playback: 0.5 survives
            // without interrupt and falls back to 0 with it.
            source->SetTime(0.5f);
        } else {
            source->SetEnabled(false); // PlaySound enables it
        }
        // Loop, volume and pitch are expected to be applied in every row, even when a playing
        // source is not restarted.
        GameUtil::PlaySound(source, true, 0.25f, 1.5f, row.interrupt);
        EXPECT_TRUE(source->enabled());
        EXPECT_TRUE(source->isPlaying());
        EXPECT_TRUE(source->loop);
        EXPECT_EQ(0.25f, source->volume());
        EXPECT_EQ(1.5f, source->pitch);
        EXPECT_EQ(row.expectedTime, source->time());
    }
    // A null source is accepted and ignored.
    GameUtil::PlaySound(nullptr, false, 1, 1, true);
}

TEST_F(GameUtilRender, GetBoundaryCoversTheVerticesOfOneBone) {
    GameObject* body = GameObject::Create("Body");
    GameObject* hip = GameObject::Create("Hip");
    GameObject* head = GameObject::Create("Head");
    auto* skin = body->AddComponent<SkinnedMeshRenderer>();
    // The order here defines the indices used in the weights: hip is 0 and head is 1.
    skin->SetBones({hip->transform(), head->transform()});
    auto mesh = std::make_shared<Mesh>("body");
    mesh->SetVertices({{0, 0, 0}, {1, 2, 0}, {-1, 5, 1}, {2, 6, -1}, {0, 9, 0}});
    // Entries left untouched keep bone index 0, which assigns vertices 0 and 1 to the hip.
    std::vector<BoneWeight> weights(5);
    weights[2].boneIndex0 = weights[3].boneIndex0 = 1; // head
    weights[4].boneIndex0 = 0;
    weights[4].boneIndex1 = 1; // only the first entry counts
    mesh->SetBoneWeights(weights);
    skin->sharedMesh = mesh;

    // Only vertices 2 and 3, (-1, 5, 1) and (2, 6, -1), belong to the head, which gives the
    // corners below. Had vertex 4 been counted through its second index, the upper y would be 9
    // instead of 6.
    const Bounds b = GameUtil::GetBoundary(skin, "Head");
    EXPECT_EQ(Vector3(-1, 5, -1), b.min());
    EXPECT_EQ(Vector3(2, 6, 1), b.max());
    // A bone name that is not in the list gives zero-sized bounds at the origin instead of an
    // error, and a null renderer likewise gives a zero size.
    const Bounds none = GameUtil::GetBoundary(skin, "Tail");
    EXPECT_EQ(Vector3::zero, none.center);
    EXPECT_EQ(Vector3::zero, none.size());
    EXPECT_EQ(Vector3::zero, GameUtil::GetBoundary(nullptr, "Head").size());
}

TEST_F(GameUtilRender, FixShadersRebindsByNameWithEachRenderersRule) {
    const auto loaded = Shader::Register("Tank/Body");
    // Each call makes a separate shader object that merely shares the registered name. The pointer
    // comparisons below can therefore tell a rebound material from an untouched one.
    const auto material = [] { return std::make_shared<Material>(std::make_shared<Shader>("Tank/Body")); };
    GameObject* root = GameObject::Create("Effect");
    GameObject* hidden = GameObject::Create("Hidden");
    hidden->transform()->SetParent(root->transform());
    hidden->SetActive(false);
    auto* mesh = hidden->AddComponent<MeshRenderer>();
    // The empty slot in the middle must be stepped over without ending the walk, since the third
    // material is checked as well.
    mesh->SetSharedMaterials({material(), nullptr, material()});
    auto* hiddenParticles = hidden->AddComponent<ParticleSystemRenderer>();
    hiddenParticles->SetSharedMaterials({material(), material()});
    auto* line = root->AddComponent<LineRenderer>();
    line->SetSharedMaterials({material(), material()});
    auto* terrain = root->AddComponent<Terrain>();
    terrain->materialTemplate = material();
    auto* unknown = root->AddComponent<TrailRenderer>();
    // This name is never registered, so the lookup finds nothing and the material has to keep the
    // shader it already has.
    unknown->SetSharedMaterial(std::make_shared<Material>(std::make_shared<Shader>("Not/Loaded")));
    const auto before = unknown->sharedMaterial()->shader();

    GameUtil::FixShaders(root);
    EXPECT_EQ(loaded, mesh->sharedMaterials()[0]->shader()) << "inactive mesh renderers are fixed";
    EXPECT_EQ(loaded, mesh->sharedMaterials()[2]->shader());
    EXPECT_NE(loaded, hiddenParticles->sharedMaterial()->shader()) << "inactive particle renderers are not";
    EXPECT_EQ(loaded, line->sharedMaterials()[0]->shader());
    EXPECT_NE(loaded, line->sharedMaterials()[1]->shader()) << "only the first material of a line";
    EXPECT_EQ(loaded, terrain->materialTemplate->shader());
    EXPECT_EQ(before, unknown->sharedMaterial()->shader()) << "a shader not loaded stays";
    // A null root is accepted and does nothing.
    GameUtil::FixShaders(nullptr);
}

TEST_F(GameUtilRender, HasParameterOfTypeNeedsNameAndType) {
    auto* animator = GameObject::Create("A")->AddComponent<Animator>();
    animator->AddParameter("fire_01", AnimatorControllerParameterType::Trigger);
    animator->AddParameter("state", AnimatorControllerParameterType::Int);
    struct Row {
        const char* name;
        AnimatorControllerParameterType type;
        bool has;
    };
    // Each negative row breaks one condition: the right name with the wrong type, a name differing
    // only in case, and a name that was never added.
    const Row rows[] = {{"fire_01", AnimatorControllerParameterType::Trigger, true},
                        {"fire_01", AnimatorControllerParameterType::Bool, false},
                        {"state", AnimatorControllerParameterType::Int, true},
                        {"State", AnimatorControllerParameterType::Int, false},
                        {"fire_02", AnimatorControllerParameterType::Trigger, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.has, GameUtil::HasParameterOfType(animator, row.name, row.type));
    }
    EXPECT_FALSE(GameUtil::HasParameterOfType(nullptr, "state", AnimatorControllerParameterType::Int));
}

TEST_F(GameUtilRender, ClearMemoryCollectsThenUnloads) {
    // Both collectors append here, so the vector records the order in which the stages run.
    std::vector<std::string> calls;
    // The unload collector is registered before the collect one, so the expected order "gc",
    // "unload" can come only from the stages and not from the order of registration.
    const int unload =
        GameUtil::AddMemoryCollector(GameUtil::MemoryStage::Unload, [&] { calls.push_back("unload"); });
    const int collect =
        GameUtil::AddMemoryCollector(GameUtil::MemoryStage::Collect, [&] { calls.push_back("gc"); });
    // Drops targets left over from earlier use, so that the count of one in use below refers to
    // held alone.
    RenderTexture::ClearTemporaryPool();
    auto held = RenderTexture::GetTemporary(8, 8);
    // Only a weak pointer is kept, so the test itself does not keep the target alive and can watch
    // it being freed.
    std::weak_ptr<RenderTexture> unused = RenderTexture::GetTemporary(16, 16);
    // The target must be given back first, because ClearMemory frees unused ones only; held is not
    // given back and has to survive.
    RenderTexture::ReleaseTemporary(unused.lock());
    GameUtil::ClearMemory();
    EXPECT_EQ((std::vector<std::string>{"gc", "unload"}), calls);
    EXPECT_TRUE(unused.expired()) << "an unused temporary target is freed";
    EXPECT_EQ(1, RenderTexture::temporariesInUse());
    // The collectors capture a local vector by reference, so they must be gone before the test
    // returns. The second ClearMemory shows that they are: the count stays at 2.
    GameUtil::RemoveMemoryCollector(unload);
    GameUtil::RemoveMemoryCollector(collect);
    GameUtil::ClearMemory();
    EXPECT_EQ(2u, calls.size());
    RenderTexture::ClearTemporaryPool();
}

TEST_F(GameUtilRender, AddGameObjectListenerAddsATriggerEachTime) {
    GameObject* go = GameObject::Create("Icon");
    std::vector<float> xs;
    auto* first = GameUtil::AddGameObjectListener(
        go, EventTriggerType::PointerClick, [&](PointerEventData& data) { xs.push_back(data.position.x); });
    auto* second =
        GameUtil::AddGameObjectListener(go, EventTriggerType::PointerDown, [&](PointerEventData&) {});
    EXPECT_NE(first, second);
    // The second listener went to its own trigger component, so the first still has its single
    // entry.
    ASSERT_EQ(1u, first->triggers.size());
    PointerEventData data;
    data.position = Vector2(12, 3);
    // Only the click handler may run: the result is one value, 12, and the trigger registered for
    // PointerDown stays silent.
    ExecuteEvents::Execute(go, EventTriggerType::PointerClick, data);
    EXPECT_EQ(std::vector<float>{12}, xs);
    EXPECT_EQ(nullptr, GameUtil::AddGameObjectListener(nullptr, EventTriggerType::PointerClick,
                                                       [](PointerEventData&) {}));
}

// Turns the recorded commands into text, one string each in recording order, so that a whole
// sequence can be compared and a mismatch is readable.
std::vector<std::string> Lines(const CommandBuffer& buffer) {
    std::vector<std::string> lines;
    for (const auto& c : buffer.commands())
        lines.push_back(c.ToString());
    return lines;
}

TEST_F(GameUtilRender, BlurChainRecordsItsCommandsInOrder) {
    // Must come before the component is added, because the blur looks up its shader and builds its
    // buffer at that moment.
    Shader::Register(Game::CommandBufferBlur::SHADER_NAME);
    Camera* cam = MainCamera();
    // Fixes the format of the copy target to ARGB32, which the first expected line contains.
    cam->allowHDR = false;
    auto* blur = cam->gameObject()->AddComponent<Game::CommandBufferBlur>();
    ASSERT_NE(nullptr, blur->_CommandBuffer);
    const auto& attached = cam->GetCommandBuffers(CameraEvent::BeforeForwardAlpha);
    ASSERT_EQ(1u, attached.size());
    EXPECT_EQ("Blur screen", attached[0]->name);
    const auto lines = Lines(*attached[0]);
    // Four levels of 11 commands each make 44. This is an ASSERT because the slice and the indexed
    // reads below would run past the end of a shorter list.
    ASSERT_EQ(44u, lines.size());
    // The first level works at full size. Its blur offsets are two pixels as a fraction of the
    // screen: 2 / 800 = 0.0025 across, then 2 / 600 = 0.0033333 down. The second pass writes back
    // into the first temporary, which is the one published.
    const std::vector<std::string> level0(lines.begin(), lines.begin() + 11);
    EXPECT_EQ((std::vector<std::string>{
                  "GetTemporaryRT _ScreenCopyTexture -1x-1 depth 0 Bilinear ARGB32",
                  "Blit CurrentActive -> _ScreenCopyTexture",
                  "GetTemporaryRT _Grab0_Temp1 800x600 depth 0 Bilinear Default",
                  "GetTemporaryRT _Grab0_Temp2 800x600 depth 0 Bilinear Default",
                  "Blit _ScreenCopyTexture -> _Grab0_Temp1",
                  "ReleaseTemporaryRT _ScreenCopyTexture",
                  "SetGlobalVector offsets (0.0025, 0, 0, 0)",
                  "Blit _Grab0_Temp1 -> _Grab0_Temp2 material Hidden/SeparableGlassBlur",
                  "SetGlobalVector offsets (0, 0.0033333334, 0, 0)",
                  "Blit _Grab0_Temp2 -> _Grab0_Temp1 material Hidden/SeparableGlassBlur",
                  "SetGlobalTexture _GrabBlurTexture_0 _Grab0_Temp1",
              }),
              level0);
    // Level 3 begins at index 3 * 11 = 33 and its first temporary is the third command, hence 35.
    // Its size is the screen divided by 8, 800x600 becoming 100x75.
    EXPECT_EQ("GetTemporaryRT _Grab3_Temp1 100x75 depth 0 Bilinear Default", lines[35]);
    EXPECT_EQ("SetGlobalTexture _GrabBlurTexture_3 _Grab3_Temp1", lines[43]);

    // Rendering runs the list: the four levels are published.
    player->RunFrame();
    ASSERT_NE(nullptr, Shader::GetGlobalTexture("_GrabBlurTexture_2"));
    // Level 2 is a quarter of the screen, 800 / 4 = 200.
    EXPECT_EQ(200, dynamic_cast<RenderTexture&>(*Shader::GetGlobalTexture("_GrabBlurTexture_2")).width());

    // A new screen size rebuilds before the next render; disabling detaches.
    const auto old = blur->_CommandBuffer;
    Screen::SetResolution(400, 300);
    player->RunFrame();
    EXPECT_NE(old, blur->_CommandBuffer);
    EXPECT_EQ(Vector2(400, 300), blur->_ScreenResolution);
    // Still one: the rebuild has to detach the old buffer, or the camera would run both.
    EXPECT_EQ(1u, cam->GetCommandBuffers(CameraEvent::BeforeForwardAlpha).size());
    // Disabling takes the buffer off the camera and also drops the material.
    blur->SetEnabled(false);
    EXPECT_EQ(0, cam->commandBufferCount());
    EXPECT_EQ(nullptr, blur->_Material);
}

TEST_F(GameUtilRender, BlurChoosesHdrWhenTheCameraAndDeviceAllowIt) {
    Shader::Register(Game::CommandBufferBlur::SHADER_NAME);
    struct Row {
        bool allowHDR, supported;
        RenderTextureFormat format;
    };
    // HDR needs both the camera's permission and device support; either one missing falls back to
    // ARGB32.
    const Row rows[] = {{true, true, RenderTextureFormat::DefaultHDR},
                        {true, false, RenderTextureFormat::ARGB32},
                        {false, true, RenderTextureFormat::ARGB32}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.allowHDR << row.supported);
        // The format is chosen while the component is being added, so device support and allowHDR
        // must both be set before that.
        if (!row.supported) SystemInfo::SetSupportedRenderTextureFormats({RenderTextureFormat::ARGB32});
        Camera* cam = MainCamera();
        cam->allowHDR = row.allowHDR;
        auto* blur = cam->gameObject()->AddComponent<Game::CommandBufferBlur>();
        EXPECT_EQ(row.format, blur->_TextureFormat);
        // The supported formats are set through a static call, so they are restored after each
        // row; otherwise the next row, or a later test, would see a device without HDR.
        SystemInfo::SetSupportedRenderTextureFormats(
            {RenderTextureFormat::ARGB32, RenderTextureFormat::DefaultHDR});
    }
}

TEST_F(GameUtilRender, BlurWithoutItsShaderRaisesAndTheCameraRendersWithoutIt) {
    Camera* cam = MainCamera();
    // Capture has to start before the component is added, since the error is logged during that
    // call.
    LogCapture log;
    auto* blur = cam->gameObject()->AddComponent<Game::CommandBufferBlur>();
    EXPECT_TRUE(
        log.Contains("Unable to find required shader \"Hidden/SeparableGlassBlur\"", LogLevel::Error));
    EXPECT_EQ(nullptr, blur->_CommandBuffer);
    // While the component is added the failure ends up in the log and does not reach the caller;
    // calling Initialize directly lets the exception through.
    EXPECT_THROW(blur->Initialize(), MissingReferenceException);
    // A failed blur must not stop the camera: one frame is rendered with no buffer attached.
    player->RunFrame();
    EXPECT_EQ(1, cam->renderedFrames());
    EXPECT_EQ(0, cam->commandBufferCount());
}

TEST_F(GameUtilRender, PreIntSpecularLoadsOnceAndPublishes) {
    int loads = 0;
    // The cached texture is static, so it is emptied first; a value left from earlier would keep
    // the loader from running and the count at 0.
    Game::PreIntSpecular::preintIBL.Reset();
    std::unique_ptr<Texture2D> lut;
    Game::PreIntSpecular::resourceLoader = [&](std::string_view name) {
        ++loads;
        // The loader hands out a plain pointer, so the test owns the texture and has to keep it
        // alive while it is cached.
        lut = std::make_unique<Texture2D>(std::string(name), 1, 1, std::vector<std::uint8_t>(4, 255));
        return lut.get();
    };
    GameObject::Create("A")->AddComponent<Game::PreIntSpecular>();
    GameObject::Create("B")->AddComponent<Game::PreIntSpecular>();
    // The second component reuses the cached texture, so the loader runs once for both.
    EXPECT_EQ(1, loads);
    ASSERT_NE(nullptr, Shader::GetGlobalTexture("_PreintegratedLUT"));
    EXPECT_EQ("PreIntIBL", Shader::GetGlobalTexture(Game::PreIntSpecular::_PreintegratedLUT())->name());
    // The loader captures locals by reference and the texture dies with the test, so neither may
    // stay behind in the static members.
    Game::PreIntSpecular::resourceLoader = nullptr;
    Game::PreIntSpecular::preintIBL.Reset();
}

TEST_F(GameUtilRender, FixLightMapMarksStaticAndLogsEachRenderer) {
    GameObject* root = GameObject::Create("Level");
    auto* r = root->AddComponent<MeshRenderer>();
    // Only the index and the scale-offset are set. The -1 and (1.00, 1.00, 0.00, 0.00) in the
    // expected line are the renderer's untouched defaults.
    r->lightmapIndex = 2;
    r->lightmapScaleOffset = Vector4(0.5f, 0.5f, 0, 0.25f);
    GameObject* rock = GameObject::Create("Rock");
    rock->transform()->SetParent(root->transform());
    rock->AddComponent<MeshRenderer>();
    // Has no renderer, which is why it must remain non-static although its parent and sibling are
    // marked.
    GameObject* empty = GameObject::Create("Empty");
    empty->transform()->SetParent(root->transform());
    LogCapture log;
    root->AddComponent<Game::FixLightMap>();
    // The component does its work once the player runs, so the log and the static flags are
    // checked after a frame.
    player->RunFrame();
    EXPECT_TRUE(log.Contains("Level,2,-1,(0.50, 0.50, 0.00, 0.25),(1.00, 1.00, 0.00, 0.00)"));
    EXPECT_TRUE(root->isStatic());
    EXPECT_TRUE(rock->isStatic());
    EXPECT_FALSE(empty->isStatic()) << "only the object and its mesh renderers' objects";
}

TEST_F(GameUtilRender, ExportWritesTheObjLines) {
    const auto dir = UniqueTempDir("export_obj");
    std::filesystem::create_directories(dir);
    GameObject* root = GameObject::Create("Scene");
    GameObject* house = GameObject::Create("House");
    GameObject* house2 = GameObject::Create("House 2");
    house->transform()->SetParent(root->transform());
    house2->transform()->SetParent(house->transform());
    auto mesh = std::make_shared<Mesh>("collision");
    // The negative z tells the two writers apart: the exported file keeps -2, while the collider
    // writer flips the sign.
    mesh->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 0.5f, -2}});
    mesh->SetTriangles({0, 1, 2});
    house2->AddComponent<MeshFilter>()->sharedMesh = mesh;
    auto* exporter = root->AddComponent<Game::ExportSceneToObj>();
    // Must be set before the frame runs, because that is when the export happens.
    exporter->outputFolder = dir.string();
    LogCapture log;
    player->RunFrame();
    // The file name is spelled exactly as the exporter writes it; correcting it here alone would
    // make the read come back empty.
    std::ifstream in(dir / "Collsion.obj");
    std::stringstream text;
    text << in.rdbuf();
    // OBJ indices start at 1, so triangle 0 1 2 is written as 1 2 3.
    EXPECT_EQ("g pPlane1\nv  0 0 0\nv  1 0 0\nv  0 0.5 -2\nf 1 2 3\n", text.str());
    EXPECT_TRUE(log.Contains("ExportNavMesh Success "));

    std::ostringstream collider;
    house2->transform()->SetPosition(Vector3(10, 0, 1));
    // Vertices are written in world space with z negated: (0, 0.5, -2) moved by (10, 0, 1) is (10,
    // 0.5, -1), written as 10 0.5 1. Face numbers are shifted past three earlier vertices, so
    // index 0 becomes 0 + 3 + 1 = 4.
    Game::ObjWriter::WriteMeshCollider(collider, 3, *mesh, *house2->transform(), 3);
    EXPECT_EQ("g collider_3\nv  10 0 -1\nv  11 0 -1\nv  10 0.5 1\nf 4 5 6\n", collider.str());
    std::ostringstream nav;
    // Index 1 points past the single vertex, so the writer refuses the mesh.
    EXPECT_THROW(Game::ObjWriter::WriteNavMesh(nav, {{0, 0, 0}}, {0, 0, 1}), std::invalid_argument);

    // A path that leads to no object makes a direct Export call throw.
    exporter->objectPath = "House/Missing";
    EXPECT_THROW(exporter->Export(), std::runtime_error);
    std::filesystem::remove_all(dir);
}

} // namespace
