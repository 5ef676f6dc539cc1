#include "engine/app/Screen.h"
#include "engine/audio/AudioSource.h"
#include "engine/lua/LuaFixture.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"

using namespace Engine;

namespace {

using RenderScriptTest = LuaFixture;

TEST_F(RenderScriptTest, AScriptProjectsAPointAndReadsItBack) {
    Screen::SetResolution(800, 600);
    GameObject* eye = GameObject::Create("Eye");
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
    EXPECT_NEAR(400.0, Number("return p.x"), 1e-3);
    EXPECT_NEAR(300.0, Number("return p.y"), 1e-3);
    EXPECT_NEAR(10.0, Number("return p.z"), 1e-4);
    EXPECT_NEAR(0.0, Number("return back.x"), 1e-3);
    EXPECT_NEAR(2.0, Number("return back.y"), 1e-3);
    EXPECT_NEAR(0.0, Number("return back.z"), 1e-3);
    EXPECT_LT(Number("return behind.z"), 0.0);
    EXPECT_TRUE(Bool("return main"));
    EXPECT_NE("", Error("GameObject.Find('Eye'):GetComponent(Camera).fieldOfView = 0"));
}

TEST_F(RenderScriptTest, AScriptPlaysAClipUntilItStops) {
    GameObject::Create("Speaker")->AddComponent<AudioSource>()->playOnAwake = false;
    Run(R"(
        clip = AudioClip.Create("beep", 300, 1, 1000) -- 0.3 s
        source = GameObject.Find("Speaker"):GetComponent(AudioSource)
        source.clip = clip
        source.volume = 2
        source:Play()
    )");
    EXPECT_EQ(1.0, Number("return source.volume"));
    EXPECT_NEAR(0.3, Number("return clip.length"), 1e-6);
    int frames = 0;
    while (Bool("return source.isPlaying") && frames < 100) {
        player->RunFrame();
        ++frames;
    }
    EXPECT_EQ(18, frames) << "0.3 s at 60 frames a second";
    Run("Object.Destroy(clip)");
    player->RunFrame(); // the destroy takes effect at the end of the frame
    EXPECT_FALSE(Bool("return source.clip ~= nil"));
}

} // namespace
