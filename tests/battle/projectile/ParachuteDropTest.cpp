// A parachute drop sinks at its speed, turns 2 degrees a frame, and calls its landing handler once, which
// may destroy, pool or re-launch the drop.
#include "battle/projectile/Parachute.h"
#include "engine/math/Quaternion.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "support/PlayerFixture.h"

#include <gtest/gtest.h>

#include <functional>

using Engine::GameObject;
using Engine::Quaternion;
using Engine::Vector3;
using Game::ParachuteState;

namespace {

// Builds one falling drop per test and drives it frame by frame through the player that the base
// fixture supplies. A test sets the handler first, launches with Set, runs frames, then reads
// State and the transform. Where a loop covers several cases, Restart comes before Drop(), so each
// case has its own player and its own drop.
class ParachuteDrop : public PlayerFixture {
protected:
    Game::Parachute* Drop() { return GameObject::Create("Crate")->AddComponent<Game::Parachute>(); }
};

TEST_F(ParachuteDrop, From100At10ItLandsAfterAbout10SecondsCallsOnceAndStaysWhereItStopped) {
    Game::Parachute* drop = Drop();
    EXPECT_EQ(drop->State, ParachuteState::DISAPPEAR);
    int landed = 0;
    // Starts at -1 so that a handler that never runs cannot pass for a landing near frame 600.
    int landedFrame = -1;
    int frame = 0;
    // The handler captures these locals by reference, which holds because frames run only inside
    // this test. The frame counter is declared outside the loop so the handler can read the
    // current one.
    drop->callback = [&] {
        ++landed;
        landedFrame = frame;
    };
    drop->Set(10, 4, 100, -2, 0);
    EXPECT_EQ(drop->State, ParachuteState::FALLING);
    EXPECT_EQ(drop->transform()->position(), (Vector3{4, 100, -2}));
    // Runs about 100 frames past the expected landing, so a second call of the handler would show
    // in the count.
    for (frame = 1; frame <= 700; ++frame)
        player->RunFrame();
    EXPECT_EQ(landed, 1);
    // 10 s at 60 frames a second, give or take the frame the float sum crosses 0 in.
    EXPECT_NEAR(landedFrame, 600, 1);
    EXPECT_EQ(drop->State, ParachuteState::DISAPPEAR);
    const Vector3 at = drop->transform()->position();
    EXPECT_EQ(at.x, 4.0f);
    EXPECT_EQ(at.z, -2.0f);
    EXPECT_LE(at.y, 0.0f);
    // The drop may stop slightly below 0 because it sinks in whole frame steps: at speed 10 one
    // step is 10 / 60, about 0.167.
    EXPECT_GT(at.y, -10.0f / 60.0f - 1e-3f) << "more than one frame's sink below the ground";
    EXPECT_EQ(drop->Position, at);
}

TEST_F(ParachuteDrop, TurnsTwoDegreesEveryFrameWhateverTheFrameRate) {
    const float rates[] = {30.0f, 60.0f, 144.0f};
    for (const float fps : rates) {
        SCOPED_TRACE(fps);
        Engine::PlayerOptions o;
        o.frameDelta = 1.0f / fps;
        Restart(o);
        Game::Parachute* drop = Drop();
        // Slow and high enough to stay in the air for all 20 frames. The sink scales with frame
        // time, the turn does not: at 30 fps the drop reaches 50 - 20 / 30, about 49.33, and at
        // 144 fps about 49.86, yet both have turned 20 * 2 = 40 degrees.
        drop->Set(1, 0, 50, 0, 0);
        player->RunFrames(20);
        EXPECT_NEAR(drop->transform()->eulerAngles().y, 40.0f, 1e-2f);
        EXPECT_NEAR(drop->transform()->eulerAngles().x, 0.0f, 1e-2f);
        EXPECT_NEAR(drop->transform()->position().y, 50.0f - 20.0f / fps, 1e-3f);
    }
}

TEST_F(ParachuteDrop, WithoutAHandlerItLandsSilentlyAndIdles) {
    Game::Parachute* drop = Drop();
    // No handler is assigned before the launch. Speed 20 from height 1 sinks a third of a unit a
    // frame, so 10 frames are ample to land.
    drop->Set(20, 0, 1, 0, 0);
    player->RunFrames(10);
    EXPECT_EQ(drop->State, ParachuteState::DISAPPEAR);
    const Vector3 at = drop->transform()->position();
    const Quaternion turned = drop->transform()->rotation();
    player->RunFrames(10);
    EXPECT_EQ(drop->transform()->position(), at);
    EXPECT_EQ(drop->transform()->rotation(), turned) << "an idle drop turns on";
}

TEST_F(ParachuteDrop, TheLandingHandlerMayDestroyPoolOrRelaunchTheDrop) {
    struct Case {
        const char* name;
        std::function<void(Game::Parachute&)> act;
        int landings;      // calls within the run
        bool alive;        // the drop still exists afterwards
        // Read only when the drop survives; in the destroying cases the value is a filler.
        ParachuteState at; // its state afterwards, when alive
    };
    const Case cases[] = {
        {"destroys its object at once",
         [](Game::Parachute& p) { Engine::Object::DestroyImmediate(p.gameObject()); }, 1, false,
         ParachuteState::DISAPPEAR},
        {"destroys itself at once", [](Game::Parachute& p) { Engine::Object::DestroyImmediate(&p); }, 1,
         false, ParachuteState::DISAPPEAR},
        {"destroys its object at frame end",
         [](Game::Parachute& p) { Engine::Object::Destroy(p.gameObject()); }, 1, false,
         ParachuteState::DISAPPEAR},
        {"pools it (deactivates)", [](Game::Parachute& p) { p.gameObject()->SetActive(false); }, 1, true,
         ParachuteState::DISAPPEAR},
        {"drops it again from above", [](Game::Parachute& p) { p.Set(60, 0, 5, 0, 0); }, 3, true,
         ParachuteState::DISAPPEAR},
        {"clears its own handler", [](Game::Parachute& p) { p.callback = nullptr; }, 1, true,
         ParachuteState::DISAPPEAR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(options);
        Game::Parachute* drop = Drop();
        // Reads as null once the drop is destroyed, which the raw pointer cannot tell; the handler
        // and the final checks go through it.
        const Engine::Ref<Game::Parachute> ref(drop);
        int landings = 0;
        // Chosen by the word "again" in the case name, so renaming that case changes what the test
        // does.
        const bool relaunch = std::string(c.name).find("again") != std::string::npos;
        int handled = 0;
        // The reference is captured by value, the counters by reference. Acting only on landings 1
        // and 2 gives three landings in all, about 15 of the 30 frames; without the limit the drop
        // would keep relaunching.
        drop->callback = [&landings, &handled, &c, relaunch, ref] {
            ++landings;
            // A re-launched drop lands twice more, then stays down.
            if (ref && (!relaunch || landings < 3)) c.act(*ref);
            // The handler's own state is read after the act, which may have replaced the handler.
            ++handled;
        };
        drop->Set(60, 0, 5, 0, 0); // 5 frames down
        player->RunFrames(30);
        EXPECT_EQ(landings, c.landings);
        // Equal counts show that every call ran to its end, even when the act destroyed the drop
        // or cleared the handler being run.
        EXPECT_EQ(handled, c.landings);
        EXPECT_EQ(ref != nullptr, c.alive);
        if (ref) {
            EXPECT_EQ(ref->State, c.at);
        }
    }
}

} // namespace
