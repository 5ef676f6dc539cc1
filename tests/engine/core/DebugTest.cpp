/*
 * Checks the logging front end: how level names are parsed, what text and level each call
 * produces, and which lines the minimum level drops. LogCapture is the means of observation. It
 * records lines from its construction to its destruction, so each test creates it before logging
 * and then queries it. The minimum level is shared by the whole process, which is why the fixture
 * sets it back to Info after each test.
 */
#include "engine/core/Debug.h"
#include "engine/core/LogCapture.h"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Engine {
namespace {

// Restores the minimum level a test changes.
class DebugTest : public ::testing::Test {
protected:
    void TearDown() override { Debug::SetMinimumLevel(LogLevel::Info); }
};

TEST_F(DebugTest, ParseLevelAcceptsTheNamesInAnyCase) {
    const struct {
        const char* text;
        LogLevel level;
    } cases[] = {{"info", LogLevel::Info},    {"INFO", LogLevel::Info},   {"warning", LogLevel::Warning},
                 {"Warn", LogLevel::Warning}, {"error", LogLevel::Error}, {"ERROR", LogLevel::Error}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Debug::ParseLevel(c.text), c.level);
    }
}

// The exception has to quote the rejected text, so that a wrong setting can be found from the
// message alone.
TEST_F(DebugTest, ParseLevelRejectsOtherTextNamingIt) {
    // Text is not trimmed, so " info" fails although "info" is accepted, and "errors" shows that a
    // matching beginning is not enough.
    for (const char* text : {"", "debug", "errors", " info"}) {
        SCOPED_TRACE(text);
        try {
            Debug::ParseLevel(text);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("'") + text + "'"), std::string::npos)
                << e.what();
        }
    }
}

// Runs each variant once and compares the captured lines in order, both level and text.
TEST_F(DebugTest, EachCallLogsItsTextAtItsLevel) {
    LogCapture capture;
    Debug::Log("plain info");
    Debug::LogWarning("a warning");
    Debug::LogError("an error");
    Debug::LogFormat("{} + {} = {}", 2, 3, 5);
    Debug::LogWarningFormat("tank {} lost", "T-34");
    Debug::LogErrorFormat("code {:03d}", 7);
    // An exception is logged as an error, with the given context, a colon and then its message.
    Debug::LogException(std::runtime_error("socket closed"), "NetClient.Receive");

    const std::vector<LogCapture::Entry> expected = {{LogLevel::Info, "plain info"},
                                                     {LogLevel::Warning, "a warning"},
                                                     {LogLevel::Error, "an error"},
                                                     {LogLevel::Info, "2 + 3 = 5"},
                                                     {LogLevel::Warning, "tank T-34 lost"},
                                                     {LogLevel::Error, "code 007"},
                                                     {LogLevel::Error, "NetClient.Receive: socket closed"}};
    const auto entries = capture.entries();
    // Stops here on a wrong count, since the loop below indexes both lists by the same number.
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].message);
        EXPECT_EQ(entries[i].level, expected[i].level);
        EXPECT_EQ(entries[i].message, expected[i].message);
    }
    EXPECT_EQ(capture.Count(LogLevel::Info), 2);
    EXPECT_EQ(capture.Count(LogLevel::Warning), 2);
    EXPECT_EQ(capture.Count(LogLevel::Error), 3);
    // Contains looks for part of a line, and the optional level narrows the search: the only line
    // with "T-34" is a warning, so asking among errors finds nothing.
    EXPECT_TRUE(capture.Contains("T-34"));
    EXPECT_TRUE(capture.Contains("T-34", LogLevel::Warning));
    EXPECT_FALSE(capture.Contains("T-34", LogLevel::Error));
    EXPECT_FALSE(capture.Contains("not logged"));
    capture.Clear();
    EXPECT_TRUE(capture.entries().empty());
}

// Raises the level in two steps, so that a warning is first kept and then dropped.
TEST_F(DebugTest, LinesBelowTheMinimumLevelAreDropped) {
    LogCapture capture;
    Debug::SetMinimumLevel(LogLevel::Warning);
    EXPECT_EQ(Debug::minimumLevel(), LogLevel::Warning);
    Debug::Log("dropped");
    Debug::LogFormat("dropped {}", 1);
    Debug::LogWarning("kept");
    Debug::SetMinimumLevel(LogLevel::Error);
    Debug::LogWarning("dropped too");
    Debug::LogError("kept too");
    EXPECT_EQ(capture.Count(LogLevel::Info), 0);
    // One search covers all three dropped lines, because each contains this word.
    EXPECT_FALSE(capture.Contains("dropped"));
    // "kept" is also part of "kept too", so the level is needed to show that the warning itself
    // was recorded.
    EXPECT_TRUE(capture.Contains("kept", LogLevel::Warning));
    EXPECT_TRUE(capture.Contains("kept too", LogLevel::Error));
}

// An inner capture must not take lines away from the outer one: "second" has to appear in both.
TEST_F(DebugTest, NestedCapturesEachSeeTheLinesOfTheirLifetime) {
    LogCapture outer;
    Debug::Log("first");
    {
        LogCapture inner;
        Debug::Log("second");
        EXPECT_FALSE(inner.Contains("first"));
        EXPECT_TRUE(inner.Contains("second"));
    }
    Debug::Log("third");
    const auto entries = outer.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].message, "second");
    EXPECT_EQ(entries[2].message, "third");
}

// By default a capture keeps lines off stderr; false lets them through as well as recording them.
TEST_F(DebugTest, SilencingCapturesKeepLinesOffStderr) {
    {
        ::testing::internal::CaptureStderr();
        {
            // Lives in its own block so that it is gone before the stderr text is collected.
            LogCapture loud(false);
            Debug::Log("audible line");
        }
        const std::string written = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(written.find("audible line"), std::string::npos) << written;
    }
    {
        ::testing::internal::CaptureStderr();
        {
            LogCapture quiet;
            // One silencing capture is enough to quiet the output, but both must still record the
            // line.
            LogCapture loudInside(false); // the outer capture still silences
            Debug::LogError("silent line");
            EXPECT_TRUE(quiet.Contains("silent line"));
            EXPECT_TRUE(loudInside.Contains("silent line"));
        }
        const std::string written = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(written.find("silent line"), std::string::npos) << written;
    }
}

// Each thread writes its own numbered lines, so 8 threads with 200 lines must give 1600 entries
// and none may vanish.
TEST_F(DebugTest, ThreadsLogConcurrentlyWithoutLosingLines) {
    constexpr int THREADS = 8;
    constexpr int LINES = 200;
    LogCapture capture;
    std::vector<std::thread> threads;
    // The number is captured by value, as the loop changes its variable while the threads are
    // already running.
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < LINES; ++i)
                Debug::LogWarningFormat("thread {} line {}", t, i);
        });
    // All writers have to finish before the lines are counted.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(capture.Count(LogLevel::Warning), THREADS * LINES);
    EXPECT_TRUE(capture.Contains("thread 7 line 199"));
}

// Code that uses spdlog directly under the name "engine" must reach the same captures.
TEST_F(DebugTest, TheLoggerIsRegisteredAsEngine) {
    LogCapture capture;
    // spdlog::get returns null for a name not registered, so a first line is logged before asking
    // for it.
    Debug::Log("make sure the logger exists");
    const auto logger = spdlog::get("engine");
    ASSERT_NE(logger, nullptr);
    logger->warn("through spdlog {}", 42);
    EXPECT_TRUE(capture.Contains("through spdlog 42", LogLevel::Warning));
}

} // namespace
} // namespace Engine
