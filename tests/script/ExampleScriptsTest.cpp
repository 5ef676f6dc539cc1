/*
 * Runs the client program as a separate process on the shipped example scripts and judges each run
 * by its exit code and the text it printed. A test builds an argument list, the local wrapper
 * hands it to the shared runner, and the returned output is searched for expected text, in order
 * where the sequence matters. Options for the client come before the script path, and what follows
 * the path goes to the script. The network tests also start a server inside the test process,
 * whose lifetime decides whether the client finds anyone listening.
 */
#include "TankServer.h"
#include "support/ClientRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// `tankclient ARGS` to its end. Every run passes a time limit, so the wait is bounded by the client itself.
ClientRun RunClient(std::vector<std::string> args) {
    // The leading :: reaches the shared three-argument runner. Without it, lookup would stop at
    // this one-argument function of the same name and the call would not compile.
    return ::RunClient(TANKCLIENT_PROGRAM, std::move(args), "examples");
}

std::string Example(const char* name) {
    return std::string(TANK_EXAMPLES_DIR) + "/" + name;
}

// Each line appears in the output, after the one before it.
void ExpectInOrder(const std::string& output, std::initializer_list<const char*> lines) {
    // Where the next search starts. It moves forward with the matches, so text that was printed
    // too early does not count.
    std::size_t at = 0;
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        const std::size_t found = output.find(line, at);
        // ASSERT leaves this helper at the first missing line, but the calling test carries on
        // with its remaining checks.
        ASSERT_NE(found, std::string::npos) << output;
        // The next search starts at the beginning of this match, not after it, so two neighbouring
        // lines in a list must differ, and the second must not be a prefix of the first.
        at = found;
    }
}

TEST(ExampleScriptsTest, FuzzyPrintsTheControllersDecisions) {
    const ClientRun run = RunClient({"--frames", "10", "--exec", Example("fuzzy.lua")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // These are looked up independently of order. The newline in the last entry matters: without
    // it, a printed 50 would also satisfy the expected 5.
    const char* const lines[] = {
        "rule 4: IF (4 AND NOT(3)) THEN 10",      "aggression at 20 m with health 0.3: 38.75",
        "aggression at 80 m with health 0.9: 50", "aggression at 5 m with health 1: 95",
        "aggression at 5 m with health 0.1: 5\n",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
    }
    // The two trailing arguments replace the script's own distances and healths. The missing 20 m
    // line below shows that they are not merely added to the default run.
    const ClientRun one = RunClient({"--frames", "10", "--exec", Example("fuzzy.lua"), "30", "1"});
    EXPECT_NE(one.output.find("aggression at 30 m with health 1: 50\n"), std::string::npos) << one.output;
    EXPECT_EQ(one.output.find("aggression at 20 m"), std::string::npos) << one.output;
}

TEST(ExampleScriptsTest, PhysicsHitsTheCrateAndLetsItComeToRest) {
    const ClientRun run = RunClient({"--frames", "2000", "--exec", Example("physics.lua")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The numbers fit together: a hit at height 5.50 after 9.50 m puts the ray's start at 15, and
    // the ground at 15.00 m is therefore at height 0. The last entry stops before the time taken,
    // which is left open.
    const auto lines = {"ray hit Crate at (0.00, 5.50, 0.00), 9.50 m away\n",
                        "linecast beside it hit Ground\n", "ray hits 2 colliders\n",
                        "nearest past the crate: Ground at 15.00 m\n",
                        "the crate came to rest at (0.00, 0.50, 0.00) after "};
    ExpectInOrder(run.output, lines);
    // From higher up the ray meets the crate higher, and it still lands on the ground.
    const ClientRun high = RunClient({"--frames", "2000", "--exec", Example("physics.lua"), "12"});
    EXPECT_EQ(high.exitCode, 0) << high.output;
    // The argument is the height of the crate's centre: 12 puts its top at 12.50. The resting
    // height stays 0.50, half the crate's size, whatever the drop.
    EXPECT_NE(high.output.find("ray hit Crate at (0.00, 12.50, 0.00)"), std::string::npos) << high.output;
    EXPECT_NE(high.output.find("the crate came to rest at (0.00, 0.50, 0.00)"), std::string::npos)
        << high.output;
}

TEST(ExampleScriptsTest, RenderProjectsPointsAndPlaysAClipToItsEnd) {
    // The screen size is fixed because the expected pixels depend on it. For the point (1, 2, 5),
    // x = 400 + 400 * 1 / (5 * tan 30 * 4/3) = 503.9. The clip's 0.12 s is the seventh frame, 7 /
    // 60 = 0.117, rounded.
    const ClientRun run =
        RunClient({"--frames", "400", "--screen", "800x600", "--exec", Example("render.lua")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const auto lines = {
        "(0.0, 0.0, 10.00) is on screen at (400.0, 300.0, 10.00)\n", "and reads back as (0.0, 0.0, 10.00)\n",
        // fov 60 on 800 x 600: y = 300 + 300 * 2 / (5 tan 30), x likewise with the aspect
        "(1.0, 2.0, 5.00) is on screen at (503.9, 507.8, 5.00)\n", "and reads back as (1.0, 2.0, 5.00)\n",
        "(0.0, 0.0, -4.00) is on screen at (400.0, 300.0, -4.00)\n",
        // 4,410 samples at 44.1 kHz: the frame after 0.1 s at 60 frames a second
        "the clip stopped after 0.12 s; the looping one is still playing\n"};
    ExpectInOrder(run.output, lines);
}

TEST(ExampleScriptsTest, AdsShowsTheRewardedVideoAsTheSettingsSay) {
    const ClientRun run =
        RunClient({"--frames", "100", "--set", "ads.showFrames=5", "--exec", Example("ads.lua")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ExpectInOrder(run.output, {"ready: video\n", "ready: rewardedVideo\n", "started: rewardedVideo at frame ",
                               "finished: rewardedVideo Finished at frame ", "result: Finished\n"});
    // A skipped video is a reported outcome, not a crash: the script still prints its result, and
    // ends with exit code 1.
    const ClientRun skipped = RunClient(
        {"--frames", "100", "--set", "ads.result.rewardedVideo=Skipped", "--exec", Example("ads.lua")});
    EXPECT_EQ(skipped.exitCode, 1) << skipped.output;
    EXPECT_NE(skipped.output.find("result: Skipped\n"), std::string::npos) << skipped.output;
}

TEST(ExampleScriptsTest, AccountInitialisesLogsInAndPaysThroughTheSDKBridge) {
    // Deterministic frames take no real time: the example's guard waits on the wall clock for the SDK's thread.
    const ClientRun run = RunClient({"--exec", Example("account.lua")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ExpectInOrder(run.output,
                  {"initialized before Initialize: false\n", R"(initSuccess {"code":0})",
                   "initialized: true\n", R"(loginSuccess {"code":0,"uid":"10001","token":"***"})",
                   R"(paySuccess {"code":0,"orderId":"D000001","productId":"gold_100"})"});
    // Searches the whole output, so a token printed outside the ordered lines above is caught as
    // well.
    EXPECT_EQ(run.output.find("token\":\"0"), std::string::npos) << "the token stays masked";

    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* seconds; // the example's wall-clock guard
        int exitCode;
        const char* line;
    };
    const Case cases[] = {
        {"a refused payment", {"--set", "sdk.pay=fail"}, "10", 1, R"(payFailed {"code":1,"msg":"pay failed"})"},
        {"a refused login",
         {"--set", "sdk.login=fail", "--set", "sdk.loginError=no"},
         "10",
         1,
         "loginFailed no\n"},
        {"an SDK that never answers", {"--set", "sdk.init=never"}, "0.3", 2, "no answer within 0.3 s\n"},
        {"a realtime run", {"--realtime", "--seconds", "20"}, "10", 0, R"(paySuccess {"code":0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        // The case's own options must go in before --exec, since the guard's seconds after the
        // script path are read by the script.
        args.insert(args.end(), {"--exec", Example("account.lua"), c.seconds});
        const ClientRun r = RunClient(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output;
    }
}

TEST(ExampleScriptsTest, ExecRegistersTheManagersOnGameManager) {
    const fs::path dir = UniqueTempDir("exec-managers");
    fs::create_directories(dir);
    const fs::path script = dir / "managers.lua";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the client opens it. The script tests for nil first because two missing values would
    // compare equal and print true.
    std::ofstream(script) << "local go = Managers.GameManager\n"
                             "for _, name in ipairs({'ResourceManager', 'LuaManager', 'NetManager'}) do\n"
                             "  local m = Managers[name]\n"
                             "  print(name .. ' ' .. tostring(m ~= nil and m == go:GetComponent(_G[name])))\n"
                             "end\n"
                             "Application.Quit(0)\n";
    const ClientRun run = RunClient({"--frames", "10", "--exec", script.string()});
    fs::remove_all(dir);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const char* line : {"ResourceManager true\n", "LuaManager true\n", "NetManager true\n"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
    }
}

TEST(ExampleScriptsTest, NetRoundTripThroughAnEchoServer) {
    Game::Server::TankServerOptions options;
    options.echo = true;
    // Lives to the end of the test, so it is still listening while the client runs. The port is
    // read after Start.
    Game::Server::TankServer server(options);
    server.Start();
    const ClientRun run = RunClient({"--realtime", "--seconds", "30", "--exec", Example("net.lua"),
                                     "127.0.0.1", std::to_string(server.port())});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const auto lines = {"status 2\n", "latency ", "received cmd 100: hello, tank\n", "status 4\n",
                        "disconnects 1\n"};
    ExpectInOrder(run.output, lines);
}

TEST(ExampleScriptsTest, NetFailsWithoutAServer) {
    // A port that was just free: the connection is refused and the script says so.
    std::uint16_t port = 0;
    {
        // The inner scope ends the probe before the client starts; while it lived, the connection
        // would be accepted.
        Game::Server::TankServer probe{Game::Server::TankServerOptions{}};
        probe.Start();
        port = probe.port();
    }
    const ClientRun run = RunClient(
        {"--realtime", "--seconds", "30", "--exec", Example("net.lua"), "127.0.0.1", std::to_string(port)});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("net.lua: the connection failed"), std::string::npos) << run.output;
}

} // namespace
