// A short round of the sample battle end to end: the client program boots the packed sample, whose main
// module plays the round on the battle scene and quits when it is over.
#include "support/ClientRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kPerSide = 4;

// `tankclient ARGS` on the sample with a download folder of its own; --seconds bounds a round that
// would never end.
ClientRun Play(std::vector<std::string> args) {
    const std::filesystem::path persistent = UniqueTempDir("battlematch-data");
    // First, since whatever follows --exec FILE goes to the script.
    args.insert(args.begin(), {"--seconds", "120", "--persistent", persistent.string()});
    ClientRun run = RunClient(TANKCLIENT_PROGRAM, std::move(args), "battlematch");
    std::filesystem::remove_all(persistent);
    return run;
}

ClientRun Round(const std::string& seconds, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--input", TANK_SAMPLE_INPUT, "--set", "sample.roundSeconds=" + seconds};
    args.insert(args.end(), more.begin(), more.end());
    return Play(std::move(args));
}

struct StatusLine {
    int second, aliveA, aliveB, shots;
    std::string capture;
};

std::vector<StatusLine> StatusLines(const std::string& output) {
    static const std::regex line(
        R"(Match: t=(\d+) s: alive A (\d+) B (\d+), shots (\d+), capture ((?:\d:[ABab-] ?)+), frame \d+\.\d\d ms, latency (none|\d+ ms)\n)");
    std::vector<StatusLine> out;
    for (std::sregex_iterator it(output.begin(), output.end(), line), end; it != end; ++it)
        out.push_back(
            {std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4]), (*it)[5]});
    return out;
}

struct Summary {
    bool found = false;
    std::string line, winner;
    int destroyedA = 0, destroyedB = 0, fired = 0, hits = 0, frames = 0;
};

Summary SummaryOf(const std::string& output) {
    static const std::regex line(
        R"(Match: summary: winner: (A|B|none), destroyed A (\d+) B (\d+), shots fired (\d+), hits (\d+), frames (\d+))");
    std::smatch m;
    Summary s;
    if (!std::regex_search(output, m, line)) return s;
    s = {true,           m[0], m[1], std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5]),
         std::stoi(m[6])};
    return s;
}

// What every finished round shows: a status line a second, counts that only fall, a summary that agrees
// with them, the frame times, and exit code 0.
void ExpectFinishedRound(const ClientRun& run, int roundSeconds) {
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<StatusLine> lines = StatusLines(run.output);
    ASSERT_FALSE(lines.empty()) << run.output;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("status line " + std::to_string(i + 1));
        EXPECT_EQ(lines[i].second, static_cast<int>(i) + 1);
        EXPECT_LE(lines[i].aliveA, kPerSide);
        EXPECT_LE(lines[i].aliveB, kPerSide);
        EXPECT_EQ(lines[i].capture.size(), std::string("1:- 2:-").size()) << lines[i].capture;
        if (i > 0) {
            EXPECT_LE(lines[i].aliveA, lines[i - 1].aliveA);
            EXPECT_LE(lines[i].aliveB, lines[i - 1].aliveB);
        }
    }
    EXPECT_LE(lines.back().second, roundSeconds);
    const Summary s = SummaryOf(run.output);
    ASSERT_TRUE(s.found) << run.output;
    EXPECT_GE(s.destroyedA, kPerSide - lines.back().aliveA);
    EXPECT_GE(s.destroyedB, kPerSide - lines.back().aliveB);
    EXPECT_LE(s.destroyedA, kPerSide);
    EXPECT_LE(s.destroyedB, kPerSide);
    EXPECT_LE(s.hits, s.fired);
    // 60 frames a second; the round ends within its time.
    EXPECT_GE(s.frames, lines.back().second * 60);
    EXPECT_LE(s.frames, roundSeconds * 60 + 1);
    if (s.destroyedA == kPerSide && s.destroyedB < kPerSide) {
        EXPECT_EQ(s.winner, "B");
    }
    if (s.destroyedB == kPerSide && s.destroyedA < kPerSide) {
        EXPECT_EQ(s.winner, "A");
    }
    static const std::regex times(
        R"(Match: frame time median \d+\.\d\d ms, p99 \d+\.\d\d ms, worst \d+\.\d\d ms)");
    EXPECT_TRUE(std::regex_search(run.output, times)) << run.output;
    EXPECT_NE(run.output.find("Main: quitting with exit code 0"), std::string::npos) << run.output;
}

TEST(MatchEndToEndTest, ARoundPlaysToItsEndWithStatusLinesAndASummary) {
    const ClientRun run = Round("40");
    ExpectFinishedRound(run, 40);
    const Summary s = SummaryOf(run.output);
    // Both sides fight: shots fly and hit, and vehicles burn out.
    EXPECT_GT(s.fired, 10) << run.output;
    EXPECT_GT(s.hits, 0) << run.output;
    EXPECT_GT(s.destroyedA + s.destroyedB, 0) << run.output;
    EXPECT_NE(run.output.find(" destroyed "), std::string::npos) << run.output;
}

TEST(MatchEndToEndTest, TwoRunsPrintTheSameSummary) {
    const Summary first = SummaryOf(Round("30").output);
    const Summary second = SummaryOf(Round("30").output);
    ASSERT_TRUE(first.found);
    EXPECT_EQ(first.line, second.line);
    // Against a server the round plays the same frames: it does not wait for the connection, and its end
    // quits only once connected.
    const ClientRun served = Round("30", {"--local-server"});
    ExpectFinishedRound(served, 30);
    EXPECT_EQ(SummaryOf(served.output).line, first.line);
    EXPECT_LT(served.output.find("Main: connected to 127.0.0.1:"),
              served.output.find("Main: quitting with exit code 0"));
}

TEST(MatchEndToEndTest, TheTimeLimitEndsARoundThatNoSideWon) {
    // Five seconds: the sides have not met yet, so both are whole and nobody holds a point.
    const ClientRun run = Round("5");
    ExpectFinishedRound(run, 5);
    const Summary s = SummaryOf(run.output);
    EXPECT_EQ(s.winner, "none") << run.output;
    EXPECT_EQ(s.destroyedA + s.destroyedB, 0);
    EXPECT_EQ(s.frames, 5 * 60) << run.output;
}

TEST(MatchEndToEndTest, AutoplayGivesThePlayersVehicleAComputerDriver) {
    const ClientRun run = Play({"--set", "sample.autoplay=true", "--set", "sample.roundSeconds=30"});
    ExpectFinishedRound(run, 30);
    EXPECT_NE(run.output.find("the player's vehicle on autoplay"), std::string::npos) << run.output;
}

// The checks script's parts build a round themselves and step it: a capture point held by one side takes
// its colour; a destroyed vehicle burns and drops out, and at the time limit the side with more alive wins.
TEST(MatchEndToEndTest, CapturePointsWrecksAndTheTimeLimitVerdict) {
    const struct {
        const char* part;
        std::size_t checks;
    } cases[] = {{"capture", 2}, {"destroy", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        const ClientRun run =
            Play({"--exec", std::string(TANK_MATCH_CHECKS_DIR) + "/MatchChecks.lua", c.part});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("checks done"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("FAIL "), std::string::npos) << run.output;
        std::size_t oks = 0;
        for (std::size_t at = run.output.find("] ok "); at != std::string::npos;
             at = run.output.find("] ok ", at + 1))
            ++oks;
        EXPECT_EQ(oks, c.checks) << run.output;
    }
}

TEST(MatchEndToEndTest, BadSettingsStopTheRoundWithExitCode4) {
    const struct {
        const char* set;
        const char* says;
    } cases[] = {
        {"sample.roundSeconds=-1", "sample.roundSeconds must be a positive number of seconds, got -1"},
        {"sample.seed=1.5", "sample.seed must be a whole number from 0 to 2147483647, got 1.5"},
        {"sample.autoplay=maybe", "sample.autoplay must be true or false, got maybe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        const ClientRun run = Play({"--set", c.set});
        EXPECT_EQ(run.exitCode, 4) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Match: summary"), std::string::npos);
    }
}

} // namespace
