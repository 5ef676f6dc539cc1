// Fixed steps of scenery breaking and tipping over allocate nothing.
#include "HeapCount.h"
#include "SceneryFixture.h"

#include "battle/scenery/DestroyableObject.h"
#include "battle/scenery/FallDownObject.h"

#include <gtest/gtest.h>

using namespace SceneryTest;

namespace {

// Hits twenty crates and twenty trees, then compares the heap count before and after a run of
// frames. The 5 s given to the hits keeps removals out of the measured stretch.
class SceneryAllocation : public SceneryFixture {};

TEST_F(SceneryAllocation, FixedStepsOfBreakingAndFallingSceneryAllocateNothing) {
    std::vector<Game::IHitObject*> hit;
    for (int i = 0; i < 20; ++i) {
        hit.push_back(Prop("Crate" + std::to_string(i))->AddComponent<Game::DestroyableObject>());
        hit.push_back(Prop("Tree" + std::to_string(i), {static_cast<float>(i), 0, 0})
                          ->AddComponent<Game::FallDownObject>());
    }
    player->RunFrames(2);
    Engine::Transform* shell = Hitter({0, 0, -5})->transform();
    for (Game::IHitObject* h : hit)
        h->Hit(shell, 5.0f, false);
    // These frames let one-time allocations caused by the hits happen before the count is taken.
    player->RunFrames(2);
    const long long before = HeapAllocations();
    player->RunFrames(120); // 2 s of the 5
    EXPECT_EQ(HeapAllocations() - before, 0);
}

} // namespace
