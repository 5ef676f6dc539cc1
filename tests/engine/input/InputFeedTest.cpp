#include "engine/input/Input.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace Engine {
namespace {

class InputFeedTest : public ::testing::Test {
protected:
    void SetUp() override { Input::Reset(); }
    void TearDown() override { Input::Reset(); }
};

// Writes each application callback down as a short string, so that one vector comparison checks
// kind, argument and order together.
class Recorder : public IApplicationEvents {
public:
    void OnPause(bool paused) override { calls.push_back(paused ? "pause" : "resume"); }
    void OnFocus(bool focused) override { calls.push_back(focused ? "focus" : "blur"); }
    void OnQuitRequested(int exitCode) override { calls.push_back("quit " + std::to_string(exitCode)); }
    std::vector<std::string> calls;
};

// Besides the event kinds, the text covers what the parser has to tolerate: a comment line, a
// trailing comment, a blank line, a leading tab, and names and kinds in another case.
constexpr const char* RECORDING = R"(# a recorded session
1 key Escape down

1 move 100.5 -20
2 key escape up   # case does not matter for names
2 mouse 0 down
3 mouse 0 up
3 key Alpha1 press
	4 pause true
4 focus false
5 QUIT 2
)";

TEST_F(InputFeedTest, ARecordingPlaysBackFrameByFrame) {
    Input::feed().LoadText(RECORDING, "session.txt");
    // Nine event lines give nine entries: blank and comment lines add none, and a press counts as
    // one although it acts on two frames.
    EXPECT_EQ(Input::feed().pending(), 9);
    Recorder app;

    Input::Sample(1, &app);
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_EQ(Input::mousePosition().x, 100.5f);
    EXPECT_EQ(Input::mousePosition().y, -20.0f);

    Input::Sample(2, &app);
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
    EXPECT_TRUE(Input::GetMouseButtonDown(0));

    Input::Sample(3, &app);
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Alpha1));

    Input::Sample(4, &app);
    // The recording has no release for Alpha1: the press on frame 3 brings its own release on
    // frame 4.
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Alpha1));
    // Both events carry frame 4 and arrive in the order of their lines.
    EXPECT_EQ(app.calls, (std::vector<std::string>{"pause", "blur"}));

    Input::Sample(5, &app);
    EXPECT_EQ(app.calls.back(), "quit 2");
    EXPECT_EQ(Input::feed().pending(), 0);
}

TEST_F(InputFeedTest, ABadLineNamesSourceAndLineAndQueuesNothing) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"3 key Foo down", "input.txt:1: unknown key 'Foo'"},
        {"# header\n\n2 key A sideways", "input.txt:3: expected down, up or press, got 'sideways'"},
        {"1 key A down\nx key A up", "input.txt:2: bad frame 'x'"},
        {"-1 key A down", "input.txt:1: bad frame '-1'"},
        // The first frame is 1: an event for frame 0 would never be sampled in its own frame.
        {"0 key A down", "input.txt:1: bad frame '0' (expected a number from 1, the first frame)"},
        {"1 jump", "input.txt:1: unknown event 'jump'"},
        {"1 key", "input.txt:1: missing the key name"},
        {"1 mouse 7 down", "input.txt:1: bad mouse button '7'"},
        {"1 mouse 1 press", "input.txt:1: expected down or up, got 'press'"},
        {"1 move 3", "input.txt:1: missing the y coordinate"},
        {"1 move 3 up", "input.txt:1: bad y coordinate 'up'"},
        {"1 pause yes", "input.txt:1: expected true or false, got 'yes'"},
        {"1 focus", "input.txt:1: missing true or false"},
        {"1 quit soon", "input.txt:1: bad exit code 'soon'"},
        {"1 quit 0 now", "input.txt:1: unexpected 'now'"},
        {"1\n", "input.txt:1: missing the event kind"},
        {"1 stick middle 0 0", "input.txt:1: expected left or right, got 'middle'"},
        {"1 stick left 2 0", "input.txt:1: stick values run from -1 to 1, got 2"},
        {"1 stick left nan 0", "input.txt:1: bad x coordinate 'nan'"},
        {"1 touch -1 begin 0 0", "input.txt:1: bad finger id '-1'"},
        {"1 touch 0 hold 0 0", "input.txt:1: expected begin, move or end, got 'hold'"},
        {"1 touch 0 end 5", "input.txt:1: missing the y coordinate"},
        {"1 control 520 1", "input.txt:1: bad control code '520' (expected 1 to 519)"},
        {"1 control 19 on", "input.txt:1: bad value 'on'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            Input::feed().LoadText(c.text, "input.txt");
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
        EXPECT_EQ(Input::feed().pending(), 0);
    }
}

TEST_F(InputFeedTest, LoadFileReadsAFileAndNamesItInErrors) {
    const auto dir = UniqueTempDir("input_feed_test");
    std::filesystem::create_directories(dir);
    const std::string good = (dir / "good.txt").string();
    const std::string bad = (dir / "bad.txt").string();
    std::ofstream(good) << "1 key Space press\r\n2 quit 0\r\n";
    std::ofstream(bad) << "1 key Space down\n1 key Nope up\n";

    Input::feed().LoadFile(good);
    EXPECT_EQ(Input::feed().pending(), 2);
    Input::Sample(1, nullptr);
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
    Input::Reset();

    try {
        Input::feed().LoadFile(bad);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), bad + ":2: unknown key 'Nope'");
    }
    EXPECT_THROW(Input::feed().LoadFile((dir / "missing.txt").string()), std::runtime_error);
    std::filesystem::remove_all(dir);
}

TEST_F(InputFeedTest, MessagesQuoteOnlyAShortEscapedPrefix) {
    // 1 << 20 is 1048576, the byte count quoted in the messages below. An error must not copy a
    // word of this size, so it shows 32 bytes and states the full length.
    const std::string huge(1 << 20, 'K');
    // The texts are std::string because one of them contains a NUL byte. Its length of 16 is given
    // explicitly, since a plain C string would end after "Ab". Bytes that cannot be printed must
    // appear in messages as \x and two hex digits.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"1 key " + huge + " down",
         "x:1: unknown key 'KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK' (first 32 of 1048576 bytes)"},
        {std::string("1 key Ab\0cd down", 16), "x:1: unknown key 'Ab\\x00cd'"},
        {"1 key \xff\x01 down", "x:1: unknown key '\\xff\\x01'"},
        {"1 " + huge, "x:1: unknown event 'KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK' (first 32 of 1048576 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            Input::feed().LoadText(c.text, "x");
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

TEST_F(InputFeedTest, EventsApplyInFrameOrderWhateverOrderTheyCameIn) {
    InputFeed& feed = Input::feed();
    // Out-of-order pushes and a second recording that goes back in time.
    feed.KeyDown(KeyCode::C, 3);
    // Stamped earlier than the event queued before it, so the feed has to order by frame and not
    // by arrival.
    feed.KeyDown(KeyCode::A, 1);
    feed.KeyUp(KeyCode::A, 3);
    feed.LoadText("2 key B down\n1 key D down\n3 key B up\n", "later.txt");
    feed.KeyDown(KeyCode::E); // next sampled frame
    struct Row {
        int frame;
        std::vector<KeyCode> down, up;
    };
    // Frame 1 collects A from the direct call, D from the text and E, which has no stamp and goes
    // to the first frame sampled. In frame 3 the releases of A and B count as edges because both
    // keys went down in earlier frames.
    const Row rows[] = {
        {1, {KeyCode::A, KeyCode::D, KeyCode::E}, {}},
        {2, {KeyCode::B}, {}},
        {3, {KeyCode::C}, {KeyCode::A, KeyCode::B}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.frame);
        Input::Sample(row.frame, nullptr);
        for (KeyCode key : row.down)
            EXPECT_TRUE(Input::GetKeyDown(key)) << KeyCodeName(key);
        for (KeyCode key : row.up)
            EXPECT_TRUE(Input::GetKeyUp(key)) << KeyCodeName(key);
    }
    EXPECT_EQ(feed.pending(), 0);

    // Within one frame, timed and next-frame events keep the order they were queued in.
    feed.KeyDown(KeyCode::F, 4);
    // The order shows in the result: if this unstamped release were applied before the stamped
    // press, it would find F not held, and F would end up held.
    feed.KeyUp(KeyCode::F);
    Input::Sample(4, nullptr);
    EXPECT_FALSE(Input::GetKey(KeyCode::F));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::F));
}

TEST_F(InputFeedTest, ClearDropsEverythingQueued) {
    Input::feed().LoadText("1 key A down\n2 key A up\n", "x");
    Input::feed().Focus(true, 9);
    EXPECT_EQ(Input::feed().pending(), 3);
    Input::feed().Clear();
    EXPECT_EQ(Input::feed().pending(), 0);
    // Frame 9 is the latest stamp that was queued, so the events would all be due by now had Clear
    // left them in place.
    Input::Sample(9, nullptr);
    EXPECT_FALSE(Input::GetKey(KeyCode::A));
}

} // namespace
} // namespace Engine
