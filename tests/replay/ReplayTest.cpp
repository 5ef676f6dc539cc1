#include "TankServer.h"
#include "support/ClientRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kExamples = TANK_EXAMPLES_DIR;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// What the run itself printed: the log lines without their time, less the connection's own warnings and
// the line that says whether the run was recorded or replayed.
// The round's status lines and its timing summary measure this machine's frame times: blanked here, the
// rest of each line must match.
std::string WithoutFrameTimes(std::string line) {
    static const std::regex times(R"((frame|median|p99|worst)[ =:]*[0-9.]+ ms)");
    return std::regex_replace(line, times, "$1 _ ms");
}

std::vector<std::string> RunLines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.size() > 15 && line[0] == '[') line = line.substr(line.find(']') + 2);
        if (line.starts_with("[warning]") || line.find("tankclient: recorded ") != std::string::npos ||
            line.find("tankclient: replayed ") != std::string::npos ||
            line.find("tankclient: snapshot ") != std::string::npos)
            continue;
        lines.push_back(WithoutFrameTimes(line));
    }
    return lines;
}

class ReplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = UniqueTempDir(std::string("replay-") +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    ClientRun Client(std::vector<std::string> args) {
        // A scratch folder per run: two clients may run at once.
        const fs::path scratch = dir / ("run-" + std::to_string(runs++));
        return RunClient(TANKCLIENT_PROGRAM, std::move(args), scratch.c_str());
    }
    // vehicles.lua (a copy, so that a test may change it) with its input file, recorded with pictures.
    ClientRun RecordVehicles(const fs::path& recording) {
        fs::copy_file(kExamples + "/vehicles.lua", dir / "vehicles.lua",
                      fs::copy_options::overwrite_existing);
        return Client({"--seconds", "4", "--input", kExamples + "/vehicles-input.txt", "--snapshot",
                       (dir / "recorded.png").string(), "--record", recording.string(), "--exec",
                       (dir / "vehicles.lua").string(), "3"});
    }

    fs::path dir;
    std::atomic<int> runs{0};
};

} // namespace

// Two clients play a round of rooms.lua through a real server, each recording; each side replayed alone
// prints what it printed and ends the same way.
TEST_F(ReplayTest, TwoClientRoundRecordedThroughTheServerReplaysEachSideWithoutIt_Thread) {
    Game::Server::TankServerOptions o;
    o.rooms = true;
    Game::Server::TankServer server(o);
    server.Start();
    const std::string port = std::to_string(server.port());
    const fs::path script = dir / "rooms.lua";
    fs::copy_file(kExamples + "/rooms.lua", script);
    const auto record = [&](const char* vehicle, const char* model, const char* side) {
        return Client({"--realtime", "--seconds", "40", "--record",
                       (dir / (std::string(vehicle) + ".rec")).string(), "--exec", script.string(),
                       "127.0.0.1", port, "5", vehicle, model, side});
    };
    ClientRun first;
    std::thread other([&] { first = record("11", "KV-2", "0"); });
    const ClientRun second = record("22", "Tiger", "1");
    other.join();
    server.Stop();
    const struct {
        const ClientRun& run;
        const char* vehicle;
        const char* seesPose;
    } rows[] = {
        {first, "11", "vehicle 22 at (22.0, 0.0, 44.0) heading 220, turret 45, speed 3.5"},
        {second, "22", "vehicle 11 at (11.0, 0.0, 22.0) heading 110, turret 45, speed 3.5"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.vehicle);
        ASSERT_EQ(row.run.exitCode, 0) << row.run.output;
        ASSERT_NE(row.run.output.find(row.seesPose), std::string::npos) << row.run.output;
        const ClientRun replay = Client({"--replay", (dir / (std::string(row.vehicle) + ".rec")).string()});
        EXPECT_EQ(replay.exitCode, 0) << replay.output;
        EXPECT_NE(replay.output.find("no divergence"), std::string::npos) << replay.output;
        EXPECT_EQ(RunLines(replay.output), RunLines(row.run.output)) << replay.output;
        // No socket: the connection's attempt is not made again.
        EXPECT_EQ(replay.output.find("TryConnect"), std::string::npos) << replay.output;
    }
    // Poses sent twice as often: the first extra packet differs from the recorded sends.
    std::string text = ReadFile(script);
    const std::string every = "POSE_EVERY_MS = 20000, 2000, 100";
    const std::size_t at = text.find(every);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, every.size(), "POSE_EVERY_MS = 20000, 2000, 50");
    WriteFile(script, text);
    const ClientRun diverged = Client({"--replay", (dir / "11.rec").string()});
    EXPECT_EQ(diverged.exitCode, 4) << diverged.output;
    static const std::regex sent(R"(tankclient: replay diverged at frame [0-9]+: sent cmd 702 \(51 bytes\), )"
                                 R"(the recording has cmd 702 \(51 bytes\) in frame [0-9]+)");
    EXPECT_TRUE(std::regex_search(diverged.output, sent)) << diverged.output;
}

// An input-feed run replayed: the same lines, byte-identical pictures.
TEST_F(ReplayTest, InputFeedRunReplaysToTheSameLinesAndSnapshots) {
    const fs::path recording = dir / "vehicles.rec";
    const ClientRun recorded = RecordVehicles(recording);
    ASSERT_TRUE(fs::exists(recording)) << recorded.output;
    ASSERT_NE(recorded.output.find("player's turret aims at"), std::string::npos) << recorded.output;
    const ClientRun replay =
        Client({"--replay", recording.string(), "--snapshot", (dir / "replayed.png").string()});
    EXPECT_EQ(replay.exitCode, recorded.exitCode) << replay.output;
    EXPECT_NE(replay.output.find("tankclient: replayed 190 frames, no divergence"), std::string::npos)
        << replay.output;
    EXPECT_EQ(RunLines(replay.output), RunLines(recorded.output));
    for (const char* picture : {"-map.png", "-screen.png"}) {
        SCOPED_TRACE(picture);
        const std::string want = ReadFile(dir / (std::string("recorded") + picture));
        ASSERT_FALSE(want.empty());
        EXPECT_TRUE(want == ReadFile(dir / (std::string("replayed") + picture)));
    }
}

// A replay whose script no longer matches the recording names the frame and the object whose pose went
// astray, with both poses, and exits 4.
TEST_F(ReplayTest, ADivergingReplayNamesTheFrameAndTheObject) {
    const struct {
        const char* from;
        const char* to;
        int frame;
        const char* object;
    } rows[] = {
        // The follower stands off at once: the first comparison sees it.
        {"local FOLLOW_SIDE = 8", "local FOLLOW_SIDE = 9", 10, "LightTank_3"},
        // Fewer sync messages: the follower lags a little later.
        {"local SEND_EVERY = 5", "local SEND_EVERY = 7", 30, "LightTank_3"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.to);
        const fs::path recording = dir / "vehicles.rec";
        fs::remove(recording);
        ASSERT_EQ(RecordVehicles(recording).exitCode, 1); // three seconds are too short for the chaser
        std::string script = ReadFile(dir / "vehicles.lua");
        const std::size_t at = script.find(row.from);
        ASSERT_NE(at, std::string::npos);
        script.replace(at, std::string(row.from).size(), row.to);
        WriteFile(dir / "vehicles.lua", script);
        const ClientRun replay = Client({"--replay", recording.string()});
        EXPECT_EQ(replay.exitCode, 4) << replay.output;
        static const std::regex diverged(
            R"(tankclient: replay diverged at frame ([0-9]+): object '([^']+)' at position \(([-0-9.e]+, )"
            R"([-0-9.e]+, [-0-9.e]+)\) rotation \([^)]*\), recorded at position \(([-0-9.e]+, [-0-9.e]+, )"
            R"([-0-9.e]+)\) rotation)");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(replay.output, match, diverged)) << replay.output;
        EXPECT_EQ(std::stoi(match[1]), row.frame) << "poses are compared every 10 frames";
        EXPECT_EQ(match[2], row.object);
        EXPECT_NE(match[3], match[4]);
        // The first divergence ends the run.
        EXPECT_EQ(replay.output.find("diverged", match.position(0) + match.length(0)), std::string::npos)
            << replay.output;
    }
}

// A recording that is not whole or not ours is refused before the run with a clear error, exit 2.
TEST_F(ReplayTest, ADamagedRecordingIsAClearError) {
    const fs::path good = dir / "good.rec";
    ASSERT_EQ(RecordVehicles(good).exitCode, 1);
    const std::string text = ReadFile(good);
    ASSERT_GT(text.size(), 1000u);
    std::string flipped = text;
    flipped[text.size() / 2] ^= 0x01;
    const struct {
        const char* name;
        std::string content;
        const char* error;
    } rows[] = {
        {"empty", "", "not a tankclient recording"},
        {"truncated", text.substr(0, text.size() / 2), "truncated (no end line)"},
        {"end line cut", text.substr(0, text.size() - 5), "truncated (no end line)"},
        {"bad magic", "tank-recordinX" + text.substr(14), "not a tankclient recording"},
        {"wrong version", "tank-recording 2" + text.substr(16), "version '2' (this client reads version 1)"},
        {"garbage", std::string("\x00\xff\x13garbage\n\x7f", 12), "not a tankclient recording"},
        {"one byte changed", flipped, "damaged (checksum mismatch)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path bad = dir / "bad.rec";
        WriteFile(bad, row.content);
        const ClientRun replay = Client({"--replay", bad.string()});
        EXPECT_EQ(replay.exitCode, 2) << replay.output;
        EXPECT_NE(replay.output.find("tankclient: recording " + bad.string() + ": " + row.error),
                  std::string::npos)
            << replay.output;
        EXPECT_EQ(replay.output.find("frames"), std::string::npos) << "no frame runs: " << replay.output;
    }
}

// The sample's boot and main stage against the reference server in the client's process: the replay starts
// no server and prints the same stage and status lines.
TEST_F(ReplayTest, SampleRunAgainstItsLocalServerReplaysWithoutIt) {
    const fs::path recording = dir / "sample.rec";
    const ClientRun recorded = Client({"--local-server", "--seconds", "3", "--status", "--persistent",
                                       (dir / "persistent").string(), "--record", recording.string()});
    ASSERT_EQ(recorded.exitCode, 0) << recorded.output;
    const ClientRun replay = Client({"--replay", recording.string()});
    EXPECT_EQ(replay.exitCode, 0) << replay.output;
    std::vector<std::string> lines = RunLines(recorded.output);
    std::erase_if(lines, [](const std::string& line) {
        return line.find("tankserver: ") != std::string::npos ||
               line.find("tankclient: reference server") != std::string::npos;
    });
    EXPECT_EQ(RunLines(replay.output), lines) << replay.output;
    EXPECT_EQ(replay.output.find("tankserver"), std::string::npos) << replay.output;
}

// A recording that cannot be written is refused before the first frame, not after the whole run.
TEST_F(ReplayTest, ARecordingThatCannotBeWrittenIsRefusedBeforeTheRun) {
    const fs::path into = dir / "no-such-folder" / "run.rec";
    const ClientRun run =
        Client({"--frames", "70", "--record", into.string(), "--exec", kExamples + "/vehicles.lua"});
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("tankclient: recording " + into.string() + ": cannot be written"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("t=1 s"), std::string::npos) << run.output;
}
