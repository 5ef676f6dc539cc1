/*
 * Drives render, audio and animation components from Lua and reads the results back through the
 * same bindings. The C++ side usually creates the objects by name, a script finds and changes
 * them, and short snippets return numbers or booleans for the checks. Variables a script sets
 * without "local" are globals and link one snippet to the next. Where time matters, the player
 * runs frames between scripts.
 */
#include "engine/anim/Animator.h"
#include "engine/app/Screen.h"
#include "engine/audio/AudioSource.h"
#include "engine/lua/LuaFixture.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

using namespace Engine;

namespace {

using RenderScriptTest = LuaFixture;

TEST_F(RenderScriptTest, AScriptProjectsAPointAndReadsItBack) {
    // A fixed size makes the centre of the picture (400, 300), the values expected below.
    Screen::SetResolution(800, 600);
    GameObject* eye = GameObject::Create("Eye");
    // The tag is what lets Camera.main find this camera in the script.
    eye->SetTag("MainCamera");
    eye->AddComponent<Camera>();
    Run(R"(
        local cam = GameObject.Find("Eye"):GetComponent(Camera)
        cam.transform.position = Vector3(0, 2, -10)
        cam.fieldOfView = 90
        p = cam:WorldToScreenPoint(Vector3(0, 2, 0))
        back = cam:ScreenToWorldPoint(p)
        behind = cam:WorldToScreenPoint(Vector3(0, 2, -20))
        main = Camera.main == cam
    )");
    // The point lies straight ahead of the camera, so it lands in the centre. Its z is the
    // distance along the view, from -10 to 0, and is what lets ScreenToWorldPoint find the way
    // back.
    EXPECT_NEAR(400.0, Number("return p.x"), 1e-3);
    EXPECT_NEAR(300.0, Number("return p.y"), 1e-3);
    EXPECT_NEAR(10.0, Number("return p.z"), 1e-4);
    EXPECT_NEAR(0.0, Number("return back.x"), 1e-3);
    EXPECT_NEAR(2.0, Number("return back.y"), 1e-3);
    EXPECT_NEAR(0.0, Number("return back.z"), 1e-3);
    // A point behind the camera still gets a result; the negative z is how a caller can tell.
    EXPECT_LT(Number("return behind.z"), 0.0);
    EXPECT_TRUE(Bool("return main"));
    // The script's cam was local to its chunk, so it is looked up again. A field of view of 0 must
    // raise an error.
    EXPECT_NE("", Error("GameObject.Find('Eye'):GetComponent(Camera).fieldOfView = 0"));
}

TEST_F(RenderScriptTest, AScriptPlaysAClipUntilItStops) {
    // Turned off so that the clip starts at the script's Play call and the frame count begins
    // there.
    GameObject::Create("Speaker")->AddComponent<AudioSource>()->playOnAwake = false;
    Run(R"(
        clip = AudioClip.Create("beep", 300, 1, 1000) -- 0.3 s
        source = GameObject.Find("Speaker"):GetComponent(AudioSource)
        source.clip = clip
        source.volume = 2
        source:Play()
    )");
    // The script asked for 2; the volume is clamped to 1.
    EXPECT_EQ(1.0, Number("return source.volume"));
    // 300 samples at 1000 a second are 0.3 s.
    EXPECT_NEAR(0.3, Number("return clip.length"), 1e-6);
    int frames = 0;
    // The limit of 100 ends the loop if the clip never stops; the count then fails the check for
    // 18.
    while (Bool("return source.isPlaying") && frames < 100) {
        player->RunFrame();
        ++frames;
    }
    EXPECT_EQ(18, frames) << "0.3 s at 60 frames a second";
    Run("Object.Destroy(clip)");
    player->RunFrame(); // the destroy takes effect at the end of the frame
    // After the destroy, the source's clip compares equal to nil in Lua, although the script never
    // cleared it.
    EXPECT_FALSE(Bool("return source.clip ~= nil"));
}

TEST_F(RenderScriptTest, AScriptDrivesAnimatorLayersAndBakesASkinnedMesh) {
    auto* animator = GameObject::Create("Turret")->AddComponent<Animator>();
    animator->AddParameter("fire_01", AnimatorControllerParameterType::Trigger);
    animator->AddLayer("Fire");
    animator->AddState("Idle");
    // The last argument puts Ready and Shoot on layer 1, the added "Fire" layer, while Idle stays
    // on the base layer. The first state added to the layer is where it starts, so the trigger can
    // fire from Ready.
    animator->AddState("Ready", 1.0f, true, 1);
    animator->AddState("Shoot", 0.5f, false, 1);
    animator->AddTransition({"Ready", "Shoot", "fire_01", Animator::ConditionMode::If, 0, 1, 1});
    Run(R"(
        a = GameObject.Find("Turret"):GetComponent(Animator)
        fire = a:GetLayerIndex("Fire")
        a:SetLayerWeight(fire, 0.5)
        a:SetTrigger("fire_01")
    )");
    // A trigger set by the script takes effect when the animator updates, so a single frame must
    // pass before the state is read.
    player->RunFrame();
    EXPECT_EQ(1.0, Number("return fire"));
    EXPECT_EQ(0.5, Number("return a:GetLayerWeight(fire)"));
    EXPECT_TRUE(Bool("return a:GetCurrentAnimatorStateInfo(fire):IsName('Shoot')"));
    Run("a:Play('Ready', fire, 0.25)");
    // No frame runs after Play, so the time is exactly the 0.25 asked for.
    EXPECT_EQ(0.25, Number("return a:GetCurrentAnimatorStateInfo(fire).normalizedTime"));
    // Layers 0 and 1 exist; asking for 7 must raise an error.
    EXPECT_NE("", Error("a:GetLayerWeight(7)"));

    GameObject* arm = GameObject::Create("Arm");
    Transform* bone = GameObject::Create("Bone")->transform();
    bone->SetParent(arm->transform());
    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertices({Vector3(0, 1, 0)});
    // The whole weight goes to one bone, so the vertex follows it exactly.
    BoneWeight w;
    w.weight0 = 1;
    mesh->SetBoneWeights({w});
    // Taken while the bone is still in its starting place: this records the pose in which the mesh
    // is undeformed. Taken after the move below, it would cancel that move out.
    mesh->SetBindposes({bone->worldToLocalMatrix()});
    auto* skin = arm->AddComponent<SkinnedMeshRenderer>();
    skin->sharedMesh = mesh;
    skin->SetBones({Ref<Transform>(bone)});
    // The filter is just a way to hand the script an empty mesh to bake into.
    arm->AddComponent<MeshFilter>()->sharedMesh = std::make_shared<Mesh>("Baked");
    Run(R"(
        local arm = GameObject.Find("Arm")
        arm.transform:Find("Bone").localPosition = Vector3(2, 0, 0)
        baked = arm:GetComponent(MeshFilter).sharedMesh
        arm:GetComponent(SkinnedMeshRenderer):BakeMesh(baked)
    )");
    // Moving the bone by 2 along x carries the vertex from (0, 1, 0) to (2, 1, 0).
    EXPECT_NEAR(2.0, Number("return baked.vertices[0].x"), 1e-5);
    EXPECT_NEAR(1.0, Number("return baked.vertices[0].y"), 1e-5);
}

TEST_F(RenderScriptTest, MeshesAScriptMakesAreLiveSharedObjects) {
    GameObject* holder = GameObject::Create("Holder");
    holder->AddComponent<MeshFilter>();
    Run(R"(
        m = Mesh()
        m.vertices = { Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0) }
        m.triangles = { 0, 1, 2 }
        live = not IsNull(m)
        count = m.vertexCount
        filter = GameObject.Find("Holder"):GetComponent(MeshFilter)
        filter.sharedMesh = m
        same = filter.sharedMesh == m
    )");
    EXPECT_TRUE(Bool("return live"));
    EXPECT_EQ(3.0, Number("return count"));
    // The mesh went into C++ and came back, and must still compare equal to the script's own
    // variable.
    EXPECT_TRUE(Bool("return same")) << "one handle per object, whichever way it crossed";
    auto* filter = holder->GetComponent<MeshFilter>();
    ASSERT_TRUE(filter->sharedMesh);
    EXPECT_EQ(3, filter->sharedMesh->vertexCount());
    // The script's hold ends; the filter's keeps the mesh.
    Run("m = nil same = nil collectgarbage() collectgarbage()");
    // The script's variables are gone and collected, so the filter's reference alone holds the
    // mesh.
    EXPECT_EQ(3, filter->sharedMesh->vertexCount());
    // Reading the mesh again gives the script a working handle, although its earlier one was
    // collected.
    EXPECT_EQ(3.0, Number("return filter.sharedMesh.vertexCount"));
    // Statics of a base type through a derived type's table.
    Run("GameObject.Destroy(GameObject.Find('Holder'))");
    // Destroy from a script waits for the frame to end, so a frame is run before the check.
    player->RunFrame();
    // The Lua variable still holds its handle, but the component went with its object, which
    // IsNull reports.
    EXPECT_TRUE(Bool("return IsNull(filter)"));
}

TEST_F(RenderScriptTest, AScriptSimulatesAParticleSystemForAnyFiniteSpan) {
    GameObject::Create("Smoke")->AddComponent<ParticleSystem>();
    Run(R"(
        ps = GameObject.Find("Smoke"):GetComponent(ParticleSystem)
        ps:Simulate(1e6)
    )");
    // Simulate leaves the system paused, also when called from a script and over a million
    // seconds.
    EXPECT_TRUE(Bool("return ps.isPaused"));
    // In Lua, 0/0 is NaN and does not raise an error, so it reaches Simulate as an argument.
    for (const char* t : {"math.huge", "-math.huge", "0/0"}) {
        SCOPED_TRACE(t);
        // -math.huge must get this message and not the one for negative values, so finiteness is
        // checked first.
        EXPECT_NE(Error(std::string("ps:Simulate(") + t + ")").find("Simulate: t must be a finite number"),
                  std::string::npos);
    }
    // The call is named once, the object too.
    EXPECT_EQ(Error("ps:Simulate(math.huge)"),
              "ParticleSystem.Simulate: t must be a finite number of seconds, got inf (on 'Smoke')");
    // A finite negative value has its own message, in the same form: type and method, reason,
    // value and object name.
    EXPECT_EQ(Error("ps:Simulate(-1)"),
              "ParticleSystem.Simulate: t must not be negative, got -1 (on 'Smoke')");
}

} // namespace
