// Loops that a component restarts from FixedUpdate whenever the previous pass ended, each wait being
// WaitForFixedUpdate: one wait must cost exactly one fixed step, wherever it began.
#include "engine/loop/Coroutine.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "support/PlayerFixture.h"

#include <vector>

using namespace Engine;

namespace {

struct Looper : Behaviour {
    int step = 0; // fixed steps so far, this one included
    bool inTable = false, inSight = false;
    int inRange = 0, outOfRange = 0;
    std::vector<int> rebuilds, passes, lineTests; // the step each happened in
    void FixedUpdate() override;
};

// Rebuilds a table, then waits for the next fixed step three times.
Coroutine TableLoop(Looper* l) {
    l->inTable = true;
    l->rebuilds.push_back(l->step);
    co_await YieldInstruction::WaitForFixedUpdate();
    co_await YieldInstruction::WaitForFixedUpdate();
    co_await YieldInstruction::WaitForFixedUpdate();
    l->inTable = false;
}

// One line test and one wait per target in range; targets out of range cost nothing.
Coroutine SightLoop(Looper* l) {
    l->inSight = true;
    l->passes.push_back(l->step);
    for (int i = 0; i < l->outOfRange + l->inRange; ++i) {
        if (i < l->outOfRange) continue;
        l->lineTests.push_back(l->step);
        co_await YieldInstruction::WaitForFixedUpdate();
    }
    l->inSight = false;
}

void Looper::FixedUpdate() {
    ++step;
    if (!inTable) StartCoroutine(*this, TableLoop(this));
    if (!inSight) StartCoroutine(*this, SightLoop(this));
}

class FixedStepWaitTest : public PlayerFixture {
protected:
    void SetUp() override {
        options.frameDelta = 0.02f; // one fixed step a frame
        PlayerFixture::SetUp();
    }
    Looper* Make(int inRange, int outOfRange) {
        auto* l = GameObject::Create("looper")->AddComponent<Looper>();
        l->inRange = inRange;
        l->outOfRange = outOfRange;
        return l;
    }
    void RunSteps(Looper* l, int steps) {
        for (int i = 0; i < 10 * steps && l->step < steps; ++i)
            player->RunFrame();
        ASSERT_EQ(l->step, steps);
    }
};

TEST_F(FixedStepWaitTest, AThreeWaitLoopRestartedFromFixedUpdateRunsEveryFourthStep) {
    Looper* l = Make(0, 0);
    RunSteps(l, 40);
    ASSERT_EQ(l->rebuilds.size(), 10u);
    for (std::size_t i = 0; i < l->rebuilds.size(); ++i)
        EXPECT_EQ(l->rebuilds[i], 1 + 4 * static_cast<int>(i)) << "rebuild " << i;
}

TEST_F(FixedStepWaitTest, EachWaitingTargetCostsOneStepAndOneLineTest) {
    struct Case {
        int inRange, outOfRange;
    };
    const Case cases[] = {{0, 3}, {1, 0}, {1, 2}, {3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inRange << " in range, " << c.outOfRange << " out of range");
        Restart(options);
        Looper* l = Make(c.inRange, c.outOfRange);
        const int steps = 24;
        RunSteps(l, steps);
        // A pass spans its first step plus one per target in range.
        const int period = c.inRange + 1;
        ASSERT_EQ(l->passes.size(), static_cast<std::size_t>((steps + period - 1) / period));
        for (std::size_t i = 0; i < l->passes.size(); ++i)
            EXPECT_EQ(l->passes[i], 1 + period * static_cast<int>(i)) << "pass " << i;
        // One line test a step, from each pass's first step on: never two in one step.
        std::vector<int> expected;
        for (int start : l->passes)
            for (int k = 0; k < c.inRange && start + k <= steps; ++k)
                expected.push_back(start + k);
        EXPECT_EQ(l->lineTests, expected);
    }
}

} // namespace
