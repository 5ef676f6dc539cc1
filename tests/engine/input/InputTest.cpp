/*
 * Checks how queued events become per-frame key, mouse and application state, and how key codes
 * map to names. Tests queue events with a frame stamp, or without one for the next sample, then
 * call Input::Sample with rising frame numbers and compare the held, down and up answers. Edges
 * are relative to the sample that applied the event, so the order and spacing of the Sample calls
 * is part of each case. State and feed are static, hence the reset around each test.
 */
#include "engine/input/Input.h"

#include "engine/core/LogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace Engine {
namespace {

class InputTest : public ::testing::Test {
protected:
    void SetUp() override { Input::Reset(); }
    void TearDown() override { Input::Reset(); }
};

// The three answers for one key, compared as a whole so that a wrong edge cannot hide behind a
// correct held state.
struct KeyState {
    bool held, down, up;
    bool operator==(const KeyState&) const = default;
};

KeyState Read(KeyCode key) {
    return {Input::GetKey(key), Input::GetKeyDown(key), Input::GetKeyUp(key)};
}

// Lets GoogleTest print readable values when a comparison fails. It must stay in the namespace of
// KeyState to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const KeyState& s) {
    return out << "{held " << s.held << ", down " << s.down << ", up " << s.up << "}";
}

TEST_F(InputTest, APressIsDownOnItsFrameAndUpOnTheNext) {
    Input::feed().Press(KeyCode::Space, 5);
    // Frame 4 shows that nothing happens early, and frame 7 that the up edge lasts a single frame.
    const struct {
        int frame;
        KeyState space;
    } frames[] = {{4, {false, false, false}},
                  {5, {true, true, false}},
                  {6, {false, false, true}},
                  {7, {false, false, false}}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.frame);
        Input::Sample(f.frame, nullptr);
        EXPECT_EQ(Read(KeyCode::Space), f.space);
        // Space is the only key in play, so the overall answer has to equal its own down edge.
        EXPECT_EQ(Input::anyKeyDown(), f.space.down);
    }
    EXPECT_EQ(Input::feed().pending(), 0);
}

TEST_F(InputTest, AKeyIsHeldFromItsDownFrameUntilItsUpFrame) {
    Input::feed().KeyDown(KeyCode::W, 2);
    Input::feed().KeyUp(KeyCode::W, 5);
    for (int frame = 1; frame <= 6; ++frame) {
        SCOPED_TRACE(frame);
        Input::Sample(frame, nullptr);
        // Held covers frames 2, 3 and 4: the up frame no longer counts as held, while the down
        // frame does.
        const KeyState expected{frame >= 2 && frame < 5, frame == 2, frame == 5};
        EXPECT_EQ(Read(KeyCode::W), expected);
        EXPECT_EQ(Input::anyKey(), expected.held);
        // A key without events stays untouched by its neighbour's.
        EXPECT_EQ(Read(KeyCode::S), (KeyState{false, false, false}));
    }
}

TEST_F(InputTest, EventsForSkippedFramesAndTheNextFrameApplyAtTheNextSample) {
    Input::feed().KeyDown(KeyCode::A, 3);
    Input::feed().KeyDown(KeyCode::B); // the next sampled frame, whatever its number
    Input::Sample(1, nullptr);
    EXPECT_EQ(Read(KeyCode::B), (KeyState{true, true, false}));
    EXPECT_FALSE(Input::GetKey(KeyCode::A));
    // The samples jump from 1 to 10. A was due at 3, so it is applied late instead of being lost,
    // and its down edge belongs to frame 10. B was already down in the previous sample and is now
    // merely held.
    Input::Sample(10, nullptr);
    EXPECT_EQ(Read(KeyCode::A), (KeyState{true, true, false}));
    EXPECT_EQ(Read(KeyCode::B), (KeyState{true, false, false}));
}

TEST_F(InputTest, EventsOfOneFrameApplyInFrameThenQueueOrder) {
    // Queued before its own key-down. Applied in queue order, this release would do nothing and Q
    // would end up held.
    Input::feed().KeyUp(KeyCode::Q, 4);
    Input::feed().KeyDown(KeyCode::Q, 3);
    Input::feed().KeyDown(KeyCode::E, 4);
    Input::feed().KeyUp(KeyCode::E, 4);
    Input::Sample(4, nullptr);
    // Q went down at 3 and up at 4; E down and up within frame 4.
    EXPECT_EQ(Read(KeyCode::Q), (KeyState{false, true, true}));
    // Both edges are reported although the key is not held at the end, so a tap within one sample
    // is not missed.
    EXPECT_EQ(Read(KeyCode::E), (KeyState{false, true, true}));
}

TEST_F(InputTest, DownOnAHeldKeyIsNoNewEdge) {
    Input::feed().KeyDown(KeyCode::LeftShift, 1);
    // LeftShift is already down by then, so this event must not produce a second down edge.
    Input::feed().KeyDown(KeyCode::LeftShift, 2);
    // Tab was never down, so its release must not produce an up edge.
    Input::feed().KeyUp(KeyCode::Tab, 2);
    Input::Sample(1, nullptr);
    Input::Sample(2, nullptr);
    EXPECT_EQ(Read(KeyCode::LeftShift), (KeyState{true, false, false}));
    EXPECT_EQ(Read(KeyCode::Tab), (KeyState{false, false, false}));
}

TEST_F(InputTest, MouseButtonsAndPosition) {
    Input::feed().MouseButton(1, true, 1);
    Input::feed().MoveMouse(Vector2(320.0f, 40.5f), 1);
    Input::feed().MouseButton(1, false, 2);
    Input::Sample(1, nullptr);
    EXPECT_TRUE(Input::GetMouseButton(1));
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
    // Mouse buttons are also keys: button 1 answers as KeyCode::Mouse1 and therefore counts for
    // anyKey().
    EXPECT_TRUE(Input::GetKey(KeyCode::Mouse1));
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_TRUE(Input::anyKey());
    EXPECT_EQ(Input::mousePosition().x, 320.0f);
    EXPECT_EQ(Input::mousePosition().y, 40.5f);
    // The position has three components, but the mouse moves in two; z stays 0.
    EXPECT_EQ(Input::mousePosition().z, 0.0f);
    Input::Sample(2, nullptr);
    EXPECT_FALSE(Input::GetMouseButton(1));
    EXPECT_TRUE(Input::GetMouseButtonUp(1));

    EXPECT_THROW(Input::GetMouseButton(-1), std::out_of_range);
    // Valid buttons run from 0 to MOUSE_BUTTON_COUNT - 1, so the count itself is the first index
    // rejected.
    EXPECT_THROW(Input::GetMouseButton(MOUSE_BUTTON_COUNT), std::out_of_range);
    EXPECT_THROW(Input::feed().MouseButton(9, true), std::out_of_range);
}

TEST_F(InputTest, ResetForgetsStateAndFeed) {
    Input::feed().KeyDown(KeyCode::Escape, 0);
    // Still queued when Reset is called; sampling frame 8 at the end proves that it was dropped
    // and not merely delayed.
    Input::feed().KeyDown(KeyCode::Return, 8);
    Input::feed().MoveMouse(Vector2(5.0f, 6.0f), 0);
    Input::Sample(0, nullptr);
    ASSERT_TRUE(Input::GetKey(KeyCode::Escape));
    Input::Reset();
    EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_FALSE(Input::anyKey());
    EXPECT_EQ(Input::mousePosition().x, 0.0f);
    EXPECT_EQ(Input::feed().pending(), 0);
    Input::Sample(8, nullptr);
    EXPECT_FALSE(Input::GetKey(KeyCode::Return));
}

TEST_F(InputTest, BadFeedCallsThrow) {
    EXPECT_THROW(Input::feed().KeyDown(KeyCode::A, -2), std::invalid_argument);
    EXPECT_THROW(Input::feed().Press(KeyCode::None), std::invalid_argument);
    EXPECT_THROW(Input::feed().KeyUp(static_cast<KeyCode>(200)), std::invalid_argument);
    // Arguments are checked before anything is queued, so a rejected call leaves no event behind.
    EXPECT_EQ(Input::feed().pending(), 0);
}

// Records callbacks with their argument as 1 or 0, in the order they arrive.
class FakeApplication : public IApplicationEvents {
public:
    void OnPause(bool paused) override { calls.push_back(std::string("pause ") + (paused ? "1" : "0")); }
    void OnFocus(bool focused) override { calls.push_back(std::string("focus ") + (focused ? "1" : "0")); }
    void OnQuitRequested(int exitCode) override { calls.push_back("quit " + std::to_string(exitCode)); }
    std::vector<std::string> calls;
};

TEST_F(InputTest, PauseFocusAndQuitReachTheApplicationEventsOnTheirFrame) {
    FakeApplication app;
    // Queued first but stamped last, so it must reach the application after the others.
    Input::feed().Quit(3, 4);
    Input::feed().Pause(true, 2);
    Input::feed().Focus(false, 2);
    Input::feed().Pause(false, 3);
    Input::Sample(1, &app);
    EXPECT_TRUE(app.calls.empty());
    Input::Sample(2, &app);
    EXPECT_EQ(app.calls, (std::vector<std::string>{"pause 1", "focus 0"}));
    Input::Sample(4, &app);
    // Frame 3 was skipped, so its pause event is delivered together with frame 4, ahead of the
    // quit. The list is cumulative and still starts with the two calls from frame 2.
    EXPECT_EQ(app.calls, (std::vector<std::string>{"pause 1", "focus 0", "pause 0", "quit 3"}));
}

TEST_F(InputTest, ApplicationEventsWithoutAReceiverAreDroppedWithAWarning) {
    LogCapture log;
    // The only argument is the exit code; without a frame the event goes to the next sample.
    Input::feed().Quit(1);
    Input::Sample(0, nullptr);
    EXPECT_TRUE(log.Contains("quit", LogLevel::Warning));
    // The event is used up even though nobody received it, so it does not come back on a later
    // sample.
    EXPECT_EQ(Input::feed().pending(), 0);
}

// Needs no fixture, because the name lookups do not touch the input state.
TEST(KeyCodeTest, NamesRoundTripWithoutCase) {
    const struct {
        const char* name;
        KeyCode key;
    } cases[] = {
        {"Escape", KeyCode::Escape}, {"escape", KeyCode::Escape},       {"A", KeyCode::A},
        {"z", KeyCode::Z},           {"Alpha1", KeyCode::Alpha1},       {"ALPHA0", KeyCode::Alpha0},
        {"F12", KeyCode::F12},       {"LeftArrow", KeyCode::LeftArrow}, {"rightalt", KeyCode::RightAlt},
        {"Mouse2", KeyCode::Mouse2}, {"Backspace", KeyCode::Backspace}, {"Return", KeyCode::Return}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyCodeFromName(c.name), c.key);
        // Whatever the spelling in the table, the name that KeyCodeName returns must lead back to
        // the same key.
        EXPECT_EQ(KeyCodeFromName(KeyCodeName(c.key)), c.key);
    }
    EXPECT_EQ(KeyCodeName(KeyCode::Space), "Space");
    EXPECT_EQ(KeyCodeName(KeyCode::UpArrow), "UpArrow");
    // Names must match in full: neither an abbreviation such as "Esc" nor a key name with
    // something added, as in "Alpha10", is accepted.
    for (const char* bad : {"Foo", "", "Alpha10", "F13x", "Esc"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(KeyCodeFromName(bad).has_value());
    }
    // Values outside the known keys, negative ones included, give an empty name rather than an
    // exception.
    EXPECT_TRUE(KeyCodeName(static_cast<KeyCode>(200)).empty());
    EXPECT_TRUE(KeyCodeName(static_cast<KeyCode>(-4)).empty());
}

} // namespace
} // namespace Engine
