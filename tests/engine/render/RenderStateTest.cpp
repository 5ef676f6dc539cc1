/*
 * Checks what render components remember and how that state changes as frames run: private copies
 * of materials and meshes, shader names and globals, command lists, lines, trails and particles.
 * Most tests set up objects directly, then either read them back or advance the player by whole
 * frames of 1/60 s. Shader names, shader globals and the time scale are static, so tests that use
 * them clear or restore them. The particle tests share a helper whose fixed rate and lifetime let
 * expected counts be worked out by hand.
 */
#include "engine/core/LogCapture.h"
#include "engine/loop/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "engine/scene/GameObject.h"
#include "support/PlayerFixture.h"

#include <limits>
#include <string>

using namespace Engine;

namespace {

using RenderStateTest = PlayerFixture;

TEST_F(RenderStateTest, MaterialInstanceLeavesTheSharedMaterialAlone) {
    auto shared = std::make_shared<Material>(std::make_shared<Shader>("Standard"));
    shared->SetColor(Color(1, 0, 0, 1));
    GameObject* a = GameObject::Create("A");
    auto* ra = a->AddComponent<MeshRenderer>();
    ra->SetSharedMaterial(shared);
    // Copied before material() is first called, so both renderers still hold the asset itself.
    GameObject* b = GameObject::Instantiate(*a);
    auto* rb = b->GetComponent<MeshRenderer>();

    // The first call clones the shared material and puts the clone in this renderer's slot. That
    // is why sharedMaterial() returns the clone below.
    auto own = ra->material();
    EXPECT_NE(shared, own);
    EXPECT_EQ(own, ra->material()) << "made once, then kept";
    EXPECT_EQ(own, ra->sharedMaterial());
    EXPECT_EQ("Standard (Instance)", own->name());
    own->SetColor(Color(0, 1, 0, 1));
    EXPECT_EQ(Color(1, 0, 0, 1), shared->color());
    EXPECT_EQ(shared, rb->sharedMaterial()) << "the copy still shares the asset";
    // A change to the asset reaches the renderers that still share it, but not a clone made
    // earlier, which reads 0 for a property it was never given.
    shared->SetFloat("_Glow", 2.0f);
    EXPECT_EQ(2.0f, rb->sharedMaterial()->GetFloat("_Glow"));
    EXPECT_EQ(0.0f, own->GetFloat("_Glow"));
    // The second renderer gets a clone of its own, not the one made for the first.
    EXPECT_NE(rb->material(), own);
}

TEST_F(RenderStateTest, MeshFilterCopiesMakeTheirOwnMesh) {
    GameObject* a = GameObject::Create("A");
    auto* filter = a->AddComponent<MeshFilter>();
    filter->sharedMesh = std::make_shared<Mesh>("quad");
    // Here the private mesh is made before the object is copied, the other way round from the
    // material test.
    const auto own = filter->mesh();
    EXPECT_EQ("quad Instance", own->name());
    auto* copy = GameObject::Instantiate(*a)->GetComponent<MeshFilter>();
    // The copy starts out holding the original's private mesh. Its own mesh() call must still
    // clone, so having a private mesh is a matter of the filter, not of the mesh.
    EXPECT_EQ(own, copy->sharedMesh);
    EXPECT_NE(own, copy->mesh()) << "the copy does not write into the original's mesh";
}

TEST_F(RenderStateTest, MaterialPropertiesKeepTheirKinds) {
    Material m(std::make_shared<Shader>("S", std::vector<std::string>{"_BumpMap"}));
    // The material is handed a plain pointer, so this shared_ptr keeps the texture alive for the
    // checks.
    auto tex = std::make_shared<RenderTexture>(2, 2, 0);
    m.SetTexture("_MainTex", tex.get());
    m.SetTextureOffset("_MainTex", Vector2(0.25f, 0.5f));
    m.SetVector("_Wind", Vector4(1, 2, 3, 4));
    EXPECT_EQ(tex.get(), m.mainTexture());
    EXPECT_EQ(Vector2(0.25f, 0.5f), m.mainTextureOffset());
    // A scale that was never set reads as (1, 1), even after the offset of the same texture was
    // changed.
    EXPECT_EQ(Vector2(1, 1), m.GetTextureScale("_MainTex"));
    EXPECT_EQ(4.0f, m.GetVector("_Wind").w);
    // _BumpMap is known from the shader's list without a value having been set; _Wind is known
    // because it was set on the material.
    EXPECT_TRUE(m.HasProperty("_BumpMap"));
    EXPECT_TRUE(m.HasProperty("_Wind"));
    EXPECT_FALSE(m.HasProperty("_Nope"));
    EXPECT_THROW(m.SetShader(nullptr), std::invalid_argument);
}

TEST_F(RenderStateTest, ShaderRegistryAndPropertyIds) {
    // The registry is static and may hold shaders from earlier tests, so it is emptied first and
    // again at the end.
    Shader::ClearRegistry();
    EXPECT_EQ(nullptr, Shader::Find("Custom/Glass"));
    auto glass = Shader::Register("Custom/Glass");
    EXPECT_EQ(glass, Shader::Find("Custom/Glass"));
    // An id is stable for a name, differs between names and can be turned back into the name,
    // which log messages rely on.
    EXPECT_EQ(Shader::PropertyToID("_GrabTex"), Shader::PropertyToID("_GrabTex"));
    EXPECT_NE(Shader::PropertyToID("_GrabTex"), Shader::PropertyToID("_Other"));
    EXPECT_EQ("_GrabTex", Shader::PropertyName(Shader::PropertyToID("_GrabTex")));
    Shader::ClearRegistry();
}

TEST_F(RenderStateTest, CommandListRunsAtTheCameraAndChecksItsTargets) {
    // Globals outlive a test; cleared here, the values read after the frame can only come from
    // this list.
    Shader::ClearGlobals();
    GameObject* go = GameObject::Create("Cam");
    auto* cam = go->AddComponent<Camera>();
    auto list = std::make_shared<CommandBuffer>();
    list->name = "test";
    const int tmp = Shader::PropertyToID("_Tmp");
    // A negative size is a divisor of the camera's size: -2 gives half the width, as checked
    // below. The target must be fetched before the commands that name it.
    list->GetTemporaryRT(tmp, -2, -2, 0, FilterMode::Bilinear);
    list->Blit(BuiltinRenderTextureType::CurrentActive, tmp);
    list->SetGlobalVector("offsets", Vector4(1, 0, 0, 0));
    list->SetGlobalTexture("_Out", tmp);
    cam->AddCommandBuffer(CameraEvent::BeforeForwardAlpha, list);
    // Nothing has run until now: the commands are stored and carried out when the camera renders
    // and reaches the event.
    player->RunFrame();
    EXPECT_EQ(1, cam->renderedFrames());
    EXPECT_EQ(1.0f, Shader::GetGlobalVector("offsets").x);
    auto* out = dynamic_cast<RenderTexture*>(Shader::GetGlobalTexture("_Out"));
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(cam->pixelWidth() / 2, out->width());
    // The list never releases its target itself, so the count of zero shows that it is handed back
    // for it.
    EXPECT_EQ(0, RenderTexture::temporariesInUse()) << "held targets go back after the list ran";

    // A copy into a target never fetched is logged, naming the list and the command.
    auto bad = std::make_shared<CommandBuffer>();
    bad->name = "bad";
    bad->Blit(BuiltinRenderTextureType::CurrentActive, Shader::PropertyToID("_Missing"));
    cam->AddCommandBuffer(CameraEvent::AfterEverything, bad);
    // Must exist before the frame runs, as the message is logged while the list is carried out.
    LogCapture log;
    player->RunFrame();
    EXPECT_TRUE(log.Contains("command list 'bad': command 0 (Blit CurrentActive -> _Missing)"));
    // The failing copy is logged and not thrown, and the camera still finishes its second frame.
    EXPECT_EQ(2, cam->renderedFrames());
}

TEST_F(RenderStateTest, LineRendererChecksIndices) {
    auto* line = GameObject::Create("L")->AddComponent<LineRenderer>();
    // Two positions make 0 and 1 the valid indices; 2 is the first one past the end. A bad index
    // and a negative count throw different exception types.
    line->SetPositionCount(2);
    line->SetPosition(1, Vector3(1, 2, 3));
    EXPECT_EQ(Vector3(1, 2, 3), line->GetPosition(1));
    EXPECT_THROW(line->SetPosition(2, Vector3()), std::out_of_range);
    EXPECT_THROW(line->SetPositionCount(-1), std::invalid_argument);
}

TEST_F(RenderStateTest, TrailFollowsItsObjectAndForgetsOldPoints) {
    GameObject* go = GameObject::Create("T");
    auto* trail = go->AddComponent<TrailRenderer>();
    // 0.1 s is six frames, so the three points laid down next are all still young enough to be
    // kept.
    trail->time = 0.1f;
    for (int i = 0; i < 3; ++i) {
        go->transform()->SetPosition(Vector3(static_cast<float>(i), 0, 0));
        player->RunFrame();
    }
    EXPECT_EQ(3, trail->positionCount());
    // Index 0 is the oldest point, where the object stood in the first frame.
    EXPECT_EQ(Vector3(0, 0, 0), trail->GetPosition(0));
    // Ten frames are about 0.17 s, longer than the trail's 0.1 s.
    player->RunFrames(10); // standing still: old points expire, only the current one stays
    ASSERT_EQ(1, trail->positionCount());
    EXPECT_EQ(Vector3(2, 0, 0), trail->GetPosition(0));
    go->transform()->SetPosition(Vector3(5, 0, 0));
    player->RunFrame();
    // Clear drops the current point too, unlike expiry, which leaves it in place.
    trail->Clear();
    EXPECT_EQ(0, trail->positionCount());
}

// Adds a ready-made particle system to the player fixture for the tests below.
class ParticleTest : public PlayerFixture {
protected:
    // Equal minimum and maximum lifetimes take chance out of the counts: with 60 a second for 1 s,
    // the living particles are simply those born in the last second. A parent can be given to test
    // calls that reach children.
    ParticleSystem* Make(GameObject* parent = nullptr) {
        GameObject* go = GameObject::Create("P");
        if (parent) go->transform()->SetParent(parent->transform());
        auto* ps = go->AddComponent<ParticleSystem>();
        ps->emissionRate = 60.0f; // one per frame at 60 fps
        ps->startLifetimeMin = ps->startLifetimeMax = 1.0f;
        ps->duration = 1.0f;
        ps->loop = false;
        return ps;
    }
};

TEST_F(ParticleTest, PlaysEmitsAndStopsWhenTheLastParticleDies) {
    ParticleSystem* ps = Make();
    EXPECT_TRUE(ps->isPlaying()) << "play on awake";
    // 30 frames are 0.5 s at one particle a frame, and none has reached its 1 s lifetime. The
    // margin of one allows for a birth on either side of a frame boundary.
    player->RunFrames(30);
    EXPECT_NEAR(30, ps->particleCount(), 1);
    // 70 frames are 1.17 s in all: emission is over, but particles born after 0.17 s still live,
    // so the system counts as playing without emitting.
    player->RunFrames(40); // emission ended at 1 s; the last particles die by 2 s
    EXPECT_TRUE(ps->isPlaying());
    EXPECT_FALSE(ps->isEmitting());
    // 130 frames are 2.17 s in all, past the 2 s at which the last particle dies. The system then
    // stops by itself.
    player->RunFrames(60);
    EXPECT_EQ(0, ps->particleCount());
    EXPECT_TRUE(ps->isStopped());
}

TEST_F(ParticleTest, StopKeepsOrClearsParticlesAndReachesChildren) {
    ParticleSystem* parent = Make();
    ParticleSystem* child = Make(parent->gameObject());
    player->RunFrames(10);
    // Without living particles in the child, the checks for zero further down would prove nothing.
    ASSERT_GT(child->particleCount(), 0);

    // An explicit stop ends isPlaying at once, even with living particles. Running out of
    // duration, as in the test above, does not.
    parent->Stop(false);
    EXPECT_FALSE(parent->isPlaying());
    EXPECT_TRUE(child->isPlaying()) << "without children";
    EXPECT_GT(parent->particleCount(), 0) << "stop emitting keeps the living particles";

    // The parent is already stopped here; asking again with clearing must still remove its
    // particles and go on to the child.
    parent->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
    EXPECT_EQ(0, parent->particleCount());
    EXPECT_EQ(0, child->particleCount());
    EXPECT_TRUE(child->isStopped());

    // Play without arguments restarts the child too: it was emptied above and has particles again
    // after five frames.
    parent->Play();
    player->RunFrames(5);
    // False keeps the clearing to the parent, so the child's particles stay.
    parent->Clear(false);
    EXPECT_EQ(0, parent->particleCount());
    EXPECT_GT(child->particleCount(), 0);
    EXPECT_TRUE(parent->isPlaying()) << "clear keeps playing";
}

TEST_F(ParticleTest, SimulateAdvancesInFixedStepsAndPauses) {
    ParticleSystem* ps = Make();
    ps->playOnAwake = false;
    ps->loop = true;
    // With a 1 s lifetime this gives at most about 50 living particles, which the second row
    // reaches.
    ps->emissionRate = 50.0f; // one per fixed step of 0.02 s
    struct Row {
        float t;
        bool restart;
        int count;
    };
    // The rows build on each other. 0.5 s / 0.02 s = 25 births; without restart the next 0.5 s
    // adds 25 to make 50; a restart throws those away and 0.2 s gives 10; a restart with zero time
    // leaves none.
    const Row rows[] = {{0.5f, true, 25}, {0.5f, false, 50}, {0.2f, true, 10}, {0.0f, true, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "t " << row.t << " restart " << row.restart);
        ps->Simulate(row.t, true, row.restart);
        EXPECT_EQ(row.count, ps->particleCount());
        EXPECT_TRUE(ps->isPaused());
    }
    // The last row left the system empty and paused, so a particle appearing now could only come
    // from the frames.
    player->RunFrames(5);
    EXPECT_EQ(0, ps->particleCount()) << "paused: frames do not emit";
    EXPECT_THROW(ps->Simulate(-1.0f), std::invalid_argument);
}

TEST_F(ParticleTest, SimulateOverAVeryLongSpanReturnsWithTheStateItWouldReach) {
    struct Row {
        const char* name;
        bool loop;
        bool fixedTimeStep;
        float t;
        // A range, since a birth or death at the very end may fall on either side of it.
        int least, most; // particles alive at the end
    };
    // 10 a second living 2 s: about 20 alive once a looping system is warm, none once a finished one ends.
    // In one step (no fixed steps) the last stretch's particles are all born at its end.
    const float huge = std::numeric_limits<float>::max();
    // At 1e6 s neighbouring floats are 0.0625 s apart, so a float clock would swallow a 0.02 s
    // step, and stepping all the way would take 50 million steps. The one-step range of 70 to 120
    // equals 7 to 12 s of births at 10 a second, since those particles have not aged yet.
    const Row rows[] = {
        {"looping, 1e6 s", true, true, 1e6f, 19, 21},
        {"looping, 2^24 s", true, true, 16777216.0f, 19, 21},
        {"looping, the largest float", true, true, huge, 19, 21},
        {"looping, 1e6 s in one step", true, false, 1e6f, 70, 120},
        {"looping, the largest float in one step", true, false, huge, 70, 120},
        {"finished, 1e6 s", false, true, 1e6f, 0, 0},
        {"finished, the largest float", false, true, huge, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh system for each row, so no particles or clock carry over from the row before.
        ParticleSystem* ps = Make();
        ps->playOnAwake = false;
        ps->loop = row.loop;
        ps->duration = 5.0f;
        ps->emissionRate = 10.0f;
        ps->startLifetimeMin = ps->startLifetimeMax = 2.0f;
        ps->Simulate(row.t, true, true, row.fixedTimeStep);
        EXPECT_GE(ps->particleCount(), row.least);
        EXPECT_LE(ps->particleCount(), row.most);
        // A looping system is alive for good; one that does not loop is over once its 5 s of
        // emission and the last 2 s lifetime have passed.
        EXPECT_EQ(ps->IsAlive(), row.loop);
    }
}

TEST_F(ParticleTest, SimulateRefusesInfinityAndNaN) {
    ParticleSystem* ps = Make();
    // Neither value is caught by a test for t < 0: infinity is positive, and any comparison with
    // NaN is false. Both need the check for finiteness.
    for (float t : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(t);
        try {
            ps->Simulate(t);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("Simulate: t must be a finite number of seconds"),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST_F(ParticleTest, SeedAndSpeedOptions) {
    // Makes a new system each time and simulates 1 s. Lifetimes drawn between 0.1 and 2 s mean
    // some particles die within that second, so the count reflects the draws.
    const auto lifetimes = [&](bool autoSeed, std::uint32_t seed) {
        ParticleSystem* ps = Make();
        ps->startLifetimeMin = 0.1f;
        ps->startLifetimeMax = 2.0f;
        ps->useAutoRandomSeed = autoSeed;
        ps->randomSeed = seed;
        ps->Simulate(1.0f);
        return ps->particleCount(); // how many are still alive depends on the drawn lifetimes
    };
    // Equal seeds must give equal counts even though the two systems are separate objects.
    EXPECT_EQ(lifetimes(false, 7), lifetimes(false, 7));

    ParticleSystem* fast = Make();
    fast->simulationSpeed = 2.0f;
    fast->useUnscaledTime = true;
    // With scaled time this would freeze the system, so particles can appear only if it follows
    // unscaled time.
    Time::SetTimeScale(0.0f);
    // 15 frames are 0.25 s, doubled by the speed to 0.5 s; at 60 a second that makes 30.
    player->RunFrames(15);
    // The time scale is static, not part of the system, so it is put back before the test ends.
    Time::SetTimeScale(1.0f);
    EXPECT_NEAR(30, fast->particleCount(), 1) << "unscaled time at double speed";
}

} // namespace
