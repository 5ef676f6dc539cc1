// Warm frames of the effects allocate nothing: an effect following a moving object, a falling parachute,
// and the reverse playback re-simulating its systems every frame.
#include "HeapCount.h"

#include "battle/projectile/Parachute.h"
#include "battle/projectile/Particle.h"
#include "battle/projectile/ParticleSystemReverseSimulationSuperSimple.h"
#include "engine/render/ParticleSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "support/PlayerFixture.h"

#include <gtest/gtest.h>

using Engine::GameObject;

namespace {

// Counts heap allocations over a stretch of frames in which ten of each effect run together.
// Everything is built and started first, a few frames are run to warm up, and only then is the
// count taken, so setup cost stays out of the result.
class ParticleAllocation : public PlayerFixture {};

TEST_F(ParticleAllocation, WarmFramesOfFollowingFallingAndReversedEffectsAllocateNothing) {
    GameObject* tank = GameObject::Create("Tank");
    for (int i = 0; i < 10; ++i) {
        GameObject* fx = GameObject::Create("Smoke" + std::to_string(i));
        auto* system = fx->AddComponent<Engine::ParticleSystem>();
        system->playOnAwake = false;
        auto* effect = fx->AddComponent<Game::Particle>();
        effect->Init();
        effect->SetFollow(tank->transform());
        effect->ParticleStart();

        auto* drop = GameObject::Create("Drop" + std::to_string(i))->AddComponent<Game::Parachute>();
        drop->callback = [] {};
        // At speed 1 from height 100 the drop sinks only about one unit in the 65 frames, so it is
        // still falling throughout the measurement.
        drop->Set(1.0f, 0, 100, 0, 0);

        GameObject* implode = GameObject::Create("Implode" + std::to_string(i));
        // Kept inactive until its three child systems exist and startTime is set, so the playback
        // first becomes active with its setup complete.
        implode->SetActive(false);
        for (int k = 0; k < 3; ++k) {
            GameObject* part = GameObject::Create("Part");
            part->transform()->SetParent(implode->transform(), false);
            part->AddComponent<Engine::ParticleSystem>()->playOnAwake = false;
        }
        implode->AddComponent<Game::ParticleSystemReverseSimulationSuperSimple>()->startTime = 3.0f;
        implode->SetActive(true);
    }
    player->RunFrames(5);
    const long long before = HeapAllocations();
    for (int frame = 0; frame < 60; ++frame) {
        // A new position every frame gives the followers a real change to copy. The move itself is
        // inside the counted stretch, so it must not allocate either.
        tank->transform()->SetPosition({static_cast<float>(frame), 0, 0});
        player->RunFrame();
    }
    EXPECT_EQ(HeapAllocations() - before, 0);
}

} // namespace
