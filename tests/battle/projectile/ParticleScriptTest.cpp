// The effects as a script drives them: an effect started, followed and sounded from Lua, a parachute drop
// whose Lua landing handler destroys or re-launches it, and the reverse player's authored times.
#include "battle/projectile/Parachute.h"
#include "battle/projectile/Particle.h"
#include "battle/projectile/ParticleSystemReverseSimulationSuperSimple.h"
#include "engine/assets/ObjectTree.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/LogCapture.h"
#include "engine/lua/LuaFixture.h"
#include "engine/render/ParticleSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using Engine::GameObject;

namespace {

// Drives effect components the way a battle script does: each test builds objects in C++, runs Lua
// against them, lets the player run frames and reads the outcome back through Lua or the
// components. Globals set by one Lua chunk stay for the next, so a handle such as `fx` or `drop`
// links the steps of a test. The last test uses no script and builds its effect from scene text.
class ParticleScript : public LuaFixture {
protected:
    // The Lua machine is dropped before the player restarts, so no script value outlives the scene
    // it refers to, and the new one starts without the last case's `drop` and `landings`.
    void Fresh() {
        vm.reset();
        Restart(options);
        vm = std::make_unique<Engine::Lua::VM>();
    }
};

TEST_F(ParticleScript, AScriptStartsStopsFollowsAndSoundsAnEffect) {
    GameObject* go = GameObject::Create("Blast");
    auto* system = go->AddComponent<Engine::ParticleSystem>();
    // Neither the system nor the source starts by itself, so the two `true` results below can only
    // come from ParticleStart and PlaySound.
    system->playOnAwake = false;
    const auto clip = std::make_unique<Engine::AudioClip>("boom", 1, 1000, 1000);
    auto* source = go->AddComponent<Engine::AudioSource>();
    source->playOnAwake = false;
    source->clip = clip.get();
    go->AddComponent<Game::Particle>();
    GameObject::Create("Tank")->transform()->SetPosition({5, 0, 5});
    // `fx` is left global because a later chunk uses it again; `main`, the system Init returns, is
    // needed only here. A clip name with no source gives nil, not an error.
    EXPECT_EQ(
        String("fx = GameObject.Find('Blast'):GetComponent(Particle) "
               "local main = fx:Init() "
               "fx:SetFollow(GameObject.Find('Tank').transform) "
               "fx:ParticleStart() fx:PlaySound('boom', 1, 1, false, false, false) "
               "return tostring(main.isPlaying) .. ' ' .. tostring(fx:GetAudioSource('boom').isPlaying) .. "
               "' ' .. tostring(fx:GetAudioSource('none'))"),
        "true true nil");
    // The position is read after a frame has run; Blast was never moved by hand, so Tank's place
    // can only come from the follow.
    player->RunFrames(1);
    EXPECT_EQ(go->transform()->position(), (Engine::Vector3{5, 0, 5}));
    vm->Run("fx:ParticleStop() fx:StopAllSounds()", "test");
    EXPECT_FALSE(system->isPlaying());
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(ParticleScript, ALuaLandingHandlerRunsOnceAndMayDestroyOrRelaunchTheDrop) {
    struct Case {
        const char* name;
        const char* handler; // body of the landing handler; `drop` is the parachute
        const char* result;  // landings, then whether the drop still exists
    };
    // A replaced handler must not run for the landing in progress, or the count would pass 100.
    // The relaunch row counts 1, sets the drop again, counts 2 and stops, because its condition no
    // longer holds.
    const Case cases[] = {
        {"counts", "", "1 false"},
        {"destroys the drop's object at once", "GameObject.DestroyImmediate(drop.gameObject)", "1 true"},
        {"destroys the drop at frame end", "GameObject.Destroy(drop.gameObject)", "1 true"},
        {"drops it again, once", "if landings == 1 then drop:Set(30, 0, 2, 0, 0) end", "2 false"},
        {"replaces its handler", "drop.callback = function() landings = landings + 100 end", "1 false"},
        {"fails", "error('no room for the crate')", "1 false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        // Made inside the loop, so it holds the messages of this case alone.
        const Engine::LogCapture log;
        GameObject::Create("Crate")->AddComponent<Game::Parachute>();
        // The count goes up before the row's own code runs, so a handler that fails or destroys
        // the drop is still counted.
        vm->Run(std::string("drop = GameObject.Find('Crate'):GetComponent(Parachute) landings = 0 "
                            "drop.callback = function() landings = landings + 1 ") +
                    c.handler +
                    " end "
                    "drop:Set(30, 0, 1, 0, 0)",
                "test");
        EXPECT_EQ(String("return tostring(drop.State == ParachuteState.FALLING)"), "true");
        // Enough frames for both falls of the relaunch row; in the others the frames left over
        // would show a handler called twice.
        player->RunFrames(20);
        // The Lua variable still holds a value after the object is destroyed, so IsNull is asked
        // instead of comparing with nil.
        EXPECT_EQ(String("return landings .. ' ' .. tostring(IsNull(drop))"), c.result);
        if (std::string(c.name) == "fails") {
            EXPECT_TRUE(log.Contains("no room for the crate", Engine::LogLevel::Error));
        }
    }
}

TEST_F(ParticleScript, TheReversePlayersTimesAreAuthoredInAScene) {
    const std::string scene = R"({ "objects": [
        { "name": "Implode", "components": [
            { "type": "ParticleSystem", "playOnAwake": false, "emissionRate": 10,
              "startLifetimeMin": 5, "startLifetimeMax": 5 },
            { "type": "ParticleSystemReverseSimulationSuperSimple", "startTime": 1.5,
              "simulationSpeedScale": 0.5 } ] } ] })";
    Engine::ObjectTree::BuildScene(scene, Engine::AssetContext{"fx.scene", nullptr}, player->activeScene());
    auto* reverse =
        GameObject::Find("Implode")->GetComponent<Game::ParticleSystemReverseSimulationSuperSimple>();
    ASSERT_TRUE(reverse);
    EXPECT_FLOAT_EQ(reverse->startTime, 1.5f);
    EXPECT_FLOAT_EQ(reverse->simulationSpeedScale, 0.5f);
    ASSERT_EQ(reverse->particleSystems.size(), 1u);
    // No frame has run yet: the system already stands at startTime, and 10 a second for 1.5 s
    // gives 15, none of them past its 5 s life.
    EXPECT_NEAR(reverse->particleSystems[0]->particleCount(), 15, 1);
    player->RunFrames(60); // half a second of the effect at half speed
    // One second of frames at scale 0.5 takes the effect from 1.5 s back to 1.0 s, which holds 10
    // particles.
    EXPECT_NEAR(reverse->particleSystems[0]->particleCount(), 10, 1);
}

} // namespace
