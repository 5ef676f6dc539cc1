/*
 * Exercises a button that locks itself when pressed and unlocks once its timeout has passed, from
 * C++ and from a Lua script. A test makes a button, presses it, and reads the lock back through
 * isClick, clickTime and IsInteractable, running frames where the timeout has to elapse. The copy
 * tests check that an instantiated button carries its own lock and does not act on its source.
 */
#include "ui/TimeoutButton.h"
#include "engine/loop/Time.h"
#include "engine/lua/LuaFixture.h"
#include "engine/scene/GameObject.h"

#include <gtest/gtest.h>

using namespace Game;
using Engine::GameObject;

namespace {

// Frames of 1/4 s, so real time in the deterministic loop reaches each timeout exactly.
class TimeoutButtonTest : public LuaFixture {
protected:
    void SetUp() override {
        options.frameDelta = 0.25f;
        LuaFixture::SetUp();
    }
    TimeoutButton* Make(float timeout) {
        auto* button = GameObject::CreateUI("Fire")->AddComponent<TimeoutButton>();
        button->timeout = timeout;
        return button;
    }
};

TEST_F(TimeoutButtonTest, ReadyAgainAtTheFirstFrameAtOrAfterTheTimeout) {
    const struct {
        float timeout;
        // Frames after the press that still find the button locked; the next one unlocks it. With
        // 0.25 s frames, 0.9 s is first reached at frame 4 (1.0 s), just like 1.0 s, so both rows
        // have 3.
        int lockedFrames;
    } rows[] = {{1.0f, 3}, {0.9f, 3}, {0.25f, 0}, {0.0f, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "timeout " << row.timeout);
        Restart(options);
        TimeoutButton* button = Make(row.timeout);
        int clicks = 0;
        button->onClick.AddListener([&] { ++clicks; });
        // Moves the clock off zero, so the clickTime stored by the press differs from the 0 of an
        // unlocked button.
        player->RunFrames(2);
        button->Press();
        EXPECT_EQ(clicks, 1);
        EXPECT_TRUE(button->isClick);
        EXPECT_FALSE(button->IsInteractable());
        EXPECT_EQ(button->clickTime, Engine::Time::realtimeSinceStartup());
        button->Press();
        EXPECT_EQ(clicks, 1) << "locked";
        // For the last two rows this runs no frame and the button is still locked: even a zero
        // timeout ends in a frame, not inside Press.
        player->RunFrames(row.lockedFrames);
        EXPECT_FALSE(button->IsInteractable());
        player->RunFrame();
        EXPECT_TRUE(button->IsInteractable());
        EXPECT_FALSE(button->isClick);
        EXPECT_EQ(button->clickTime, 0.0f);
        button->Press();
        EXPECT_EQ(clicks, 2);
    }
}

TEST_F(TimeoutButtonTest, ResetButtonUnlocksAtOnce) {
    TimeoutButton* button = Make(3.0f);
    button->Press();
    button->ResetButton();
    EXPECT_TRUE(button->IsInteractable());
    EXPECT_FALSE(button->isClick);
}

TEST_F(TimeoutButtonTest, ACopyLocksItselfNotTheOriginal) {
    TimeoutButton* original = Make(2.0f);
    auto* copy = GameObject::Instantiate(*original);
    EXPECT_EQ(copy->timeout, 2.0f);
    copy->Press();
    EXPECT_FALSE(copy->IsInteractable());
    EXPECT_TRUE(original->IsInteractable());
    original->Press();
    EXPECT_FALSE(original->IsInteractable());
    // The single listener is the button's own locking handler. A copy that kept the original's as
    // well would count 2.
    EXPECT_EQ(original->onClick.listenerCount(), 1);
    EXPECT_EQ(copy->onClick.listenerCount(), 1);
}

TEST_F(TimeoutButtonTest, AListenerThatDestroysTheButtonBeforeItLocks) {
    TimeoutButton* original = Make(2.0f);
    GameObject* target = nullptr;
    // Captured by reference because the copy to destroy does not exist yet; target is read at
    // press time.
    original->onClick.AddListener([&target] { Engine::Object::DestroyImmediate(target); });
    // The copy's own handler comes after the copied listener, which destroys the copy first.
    auto* copy = GameObject::Instantiate(*original);
    Engine::Ref<TimeoutButton> ref(copy);
    target = copy->gameObject();
    copy->Press();
    EXPECT_EQ(ref, nullptr);
    EXPECT_TRUE(original->IsInteractable());
    player->RunFrames(2);
}

TEST_F(TimeoutButtonTest, ScriptsSeeTheLock) {
    Make(1.0f);
    Run("b = GameObject.Find('Fire'):GetComponent(TimeoutButton) b:Press()");
    EXPECT_TRUE(Bool("return b.isClick and not b.interactable"));
    Run("b:ResetButton()");
    EXPECT_TRUE(Bool("return not b.isClick and b.interactable and b.timeout == 1"));
}

} // namespace
