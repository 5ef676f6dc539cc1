// Two clients of the sample battle meet in a room of the rooms server: each shows the other's vehicle,
// names it in its summary, and removes it when the other disconnects mid-round. The server and the
// clients are the programs themselves; each client's own time limit bounds its run.
#include "apps/tankserver/RoomClient.h"
#include "support/ClientRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// `tankserver --rooms --port 0`, its address read from its first line; stopped with SIGTERM.
class RoomsServer {
public:
    RoomsServer() : _dir(UniqueTempDir("remote-server")) {
        fs::create_directories(_dir);
        _pid = SpawnLogged({TANKSERVER_PROGRAM, "--rooms", "--bind", "127.0.0.1", "--port", "0"},
                           (_dir / "output.txt").string());
        // Polled until the line is there, 10 s at most; the line decides, not the time.
        static const std::regex listening(R"(tankserver: listening on (127\.0\.0\.1:\d+)\n)");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (_pid > 0 && _address.empty() && std::chrono::steady_clock::now() < until) {
            std::smatch m;
            const std::string text = Output();
            if (std::regex_search(text, m, listening))
                _address = m[1];
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~RoomsServer() {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            int status = 0;
            waitpid(_pid, &status, 0);
        }
        fs::remove_all(_dir);
    }
    const std::string& address() const { return _address; }
    std::string Output() const {
        std::ifstream in(_dir / "output.txt");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    fs::path _dir;
    pid_t _pid = -1;
    std::string _address;
};

// One client of the sample on the shipped input, in room 1 as `vehicle`; `more` adds settings or flags.
ClientRun Client(const std::string& address, int vehicle, std::vector<std::string> more) {
    const std::string name = "remote-client" + std::to_string(vehicle);
    const fs::path persistent = UniqueTempDir(name + "-data");
    // No --seconds: frames waiting for the room take no game time's worth of work and would use it up;
    // the wait is bounded by net.waitSeconds of wall-clock time, the round by its own time limit.
    std::vector<std::string> args = {
        "--input", TANK_SAMPLE_INPUT,       "--persistent", persistent.string(),
        "--set",   "net.server=" + address, "--set",        "net.vehicle=" + std::to_string(vehicle),
        "--set",   "net.waitSeconds=30"};
    args.insert(args.end(), more.begin(), more.end());
    ClientRun run = RunClient(TANKCLIENT_PROGRAM, std::move(args), name.c_str());
    fs::remove_all(persistent);
    return run;
}

// Both clients at once, the first on a thread of its own.
std::pair<ClientRun, ClientRun> Pair(const std::string& address, std::vector<std::string> first,
                                     std::vector<std::string> second) {
    ClientRun a, b;
    std::thread other([&] { a = Client(address, 1, std::move(first)); });
    b = Client(address, 2, std::move(second));
    other.join();
    return {std::move(a), std::move(b)};
}

struct Seen {
    bool found = false;
    std::string state;
    int poses = 0;
    double maxOff = -1; // metres; -1 when it was never looked at
};

// What the summary says of remote vehicle `name`.
Seen SeenIn(const std::string& output, const std::string& name) {
    const std::regex line(
        "Match: remote vehicles: [^\n]*" + name +
        R"( \((in the room|gone: [a-z ]+), (\d+) poses(?:, at most (\d+\.\d) m off its poses)?\))");
    std::smatch m;
    if (!std::regex_search(output, m, line)) return {};
    return {true, m[1], std::stoi(m[2]), m[3].matched ? std::stod(m[3]) : -1.0};
}

} // namespace

TEST(RemoteThreadsTest, EachClientsSummaryNamesTheOthersVehicle) {
    RoomsServer server;
    ASSERT_FALSE(server.address().empty()) << server.Output();
    // At the game's pace, so that the two rounds overlap whatever each machine's speed.
    const std::vector<std::string> round = {"--realtime", "--set", "sample.roundSeconds=4", "--set",
                                            "net.players=2"};
    const auto [first, second] = Pair(server.address(), round, round);
    const struct {
        const ClientRun& run;
        const char* other;
    } rows[] = {{first, "Remote2_LightTank"}, {second, "Remote1_LightTank"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.other);
        EXPECT_EQ(row.run.exitCode, 0) << row.run.output;
        const std::string& out = row.run.output;
        const std::size_t started = out.find("Remote: the room has 2 players; the round starts");
        const std::size_t shown = out.find(std::string("Remote: showing ") + row.other);
        const std::size_t summary = out.find("Match: summary: winner: ");
        ASSERT_NE(started, std::string::npos) << out;
        ASSERT_NE(shown, std::string::npos) << out;
        ASSERT_NE(summary, std::string::npos) << out;
        EXPECT_LT(started, out.find("Main: starting a round"));
        EXPECT_LT(shown, summary);
        const Seen seen = SeenIn(out, row.other);
        ASSERT_TRUE(seen.found) << out;
        // It moved by the other's poses, one a fixed step (50 a second) for most of the 4 s.
        EXPECT_GT(seen.poses, 100) << out;
        // It stood where they put it: never farther than the easing lags behind a driving vehicle.
        EXPECT_GE(seen.maxOff, 0.0) << out;
        EXPECT_LT(seen.maxOff, 5.0) << out;
        // Only the others are remote.
        EXPECT_EQ(out.find(std::string("Remote: showing ") + (row.other[6] == '1' ? "Remote2" : "Remote1")),
                  std::string::npos);
    }
}

TEST(RemoteThreadsTest, AClientThatDisconnectsMidRoundDisappearsFromTheOther) {
    RoomsServer server;
    ASSERT_FALSE(server.address().empty()) << server.Output();
    // Both at the game's pace: the first plays a 3 s round and quits, the second is 5 s from its end then.
    const auto [first, second] =
        Pair(server.address(), {"--realtime", "--set", "sample.roundSeconds=3", "--set", "net.players=2"},
             {"--realtime", "--set", "sample.roundSeconds=8", "--set", "net.players=2"});
    EXPECT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(second.exitCode, 0) << second.output;
    const std::string& out = second.output;
    const std::size_t shown = out.find("Remote: showing Remote1_LightTank");
    const std::size_t removed = out.find("Remote: Remote1_LightTank left the room (disconnected); removed");
    const std::size_t summary = out.find("Match: summary: winner: ");
    ASSERT_NE(shown, std::string::npos) << out;
    ASSERT_NE(removed, std::string::npos) << out;
    ASSERT_NE(summary, std::string::npos) << out;
    EXPECT_LT(shown, removed);
    EXPECT_LT(removed, summary);
    // Status lines went on after it left: the round did not end with it.
    EXPECT_NE(out.find("Match: t=", removed), std::string::npos) << out;
    const Seen seen = SeenIn(out, "Remote1_LightTank");
    ASSERT_TRUE(seen.found) << out;
    EXPECT_EQ(seen.state, "gone: disconnected");
    EXPECT_GT(seen.poses, 0);
    const Seen other = SeenIn(first.output, "Remote2_LightTank");
    ASSERT_TRUE(other.found) << first.output;
    EXPECT_EQ(other.state, "in the room");
}

// A member that sends floats that are not numbers: its poses and hits are dropped, the round plays on.
TEST(RemoteThreadsTest, PosesAndHitsThatAreNotFiniteAreDropped) {
    RoomsServer server;
    ASSERT_FALSE(server.address().empty()) << server.Output();
    const auto port =
        static_cast<std::uint16_t>(std::stoi(server.address().substr(server.address().find(':') + 1)));
    RoomTest::RoomClient bad(port);
    ASSERT_TRUE(bad.JoinAndWait(1, 9, "LightTank"));
    ClientRun run;
    std::thread client([&] {
        run = Client(server.address(), 1, {"--realtime", "--set", "sample.roundSeconds=3"});
    });
    // Once the sample's client is in the room: a pose of NaNs, a hit of NaN damage on its vehicle, then a
    // good pose.
    bool sent = false;
    for (int i = 0; i < 50 && !sent; ++i) {
        const auto p = bad.Next();
        if (!p) break;
        if (p->cmd != RoomTest::P::JOIN) continue;
        const float nan = std::numeric_limits<float>::quiet_NaN();
        RoomTest::Bytes hit;
        RoomTest::P::Put16(hit, 0);
        RoomTest::P::Put16(hit, 1);
        RoomTest::P::Put16(hit, 1);
        for (float f : {nan, 0.0f, 0.0f, 0.0f}) {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &f, 4);
            for (int shift = 24; shift >= 0; shift -= 8)
                hit.push_back(static_cast<std::uint8_t>(bits >> shift));
        }
        sent = bad.Send(RoomTest::P::POSE, RoomTest::Pose(0, 1, nan)) && bad.Send(RoomTest::P::HIT, hit) &&
               bad.Send(RoomTest::P::POSE, RoomTest::Pose(0, 2, 1.0f));
    }
    client.join();
    ASSERT_TRUE(sent);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Remote: Remote9_LightTank sent a pose that is not finite"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("hit the player's vehicle"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("dropped a cmd"), std::string::npos) << run.output;
    const Seen seen = SeenIn(run.output, "Remote9_LightTank");
    ASSERT_TRUE(seen.found) << run.output;
    EXPECT_EQ(seen.poses, 1) << run.output;
}

TEST(RemoteThreadsTest, ALinkThatCannotBeMadeQuitsWithExitCode3) {
    RoomsServer server;
    ASSERT_FALSE(server.address().empty()) << server.Output();
    const struct {
        std::string server;
        std::vector<std::string> more;
        std::string says;
    } cases[] = {
        {"bogus", {}, "net.server must be HOST:PORT, got 'bogus'"},
        {server.address(),
         {"--set", "net.vehicle=0"},
         "net.vehicle must be a whole number from 1 to 65535, got 0"},
        {server.address(),
         {"--set", "net.players=2", "--set", "net.waitSeconds=1"},
         "Remote: the room had 1 of 2 players within 1 s; quitting with exit code 3"},
        {"127.0.0.1:1", {}, "Remote: could not connect to 127.0.0.1:1; quitting with exit code 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> more = c.more;
        more.insert(more.end(), {"--set", "sample.roundSeconds=3"});
        const ClientRun run = Client(c.server, 1, more);
        EXPECT_EQ(run.exitCode, 3) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Match: summary"), std::string::npos) << run.output;
    }
}
