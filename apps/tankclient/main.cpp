// tankclient: boots the start scene of a content folder and runs the frame loop.
#include "shell/Main.h"
#include "BenchBattle.h"
#include "EmitLuaApi.h"
#include "Exec.h"
#include "RunReplay.h"
#include "StartScene.h"
#include "TankServer.h"
#include "engine/app/Application.h"
#include "engine/app/PushService.h"
#include "engine/app/Screen.h"
#include "engine/app/Settings.h"
#include "engine/audio/AudioListener.h"
#include "engine/core/Debug.h"
#include "engine/input/Input.h"
#include "engine/input/InputFeed.h"
#include "engine/loop/Player.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "net/NetManager.h"
#include "script/SourceWatcher.h"
#include "shell/AppConst.h"
#include "shell/Managers.h"
#include "snapshot/SnapshotRecorder.h"
#include "startup/GameStartup.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <csignal>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifndef TANK_SAMPLE_DATA
#define TANK_SAMPLE_DATA "content/sample"
#endif

namespace {

struct Options {
    std::string data = TANK_SAMPLE_DATA;
    std::string streaming, persistent, luaSource, screen = "1280x720", logLevel = "info", input;
    int frames = -1;
    double seconds = -1;
    int fps = 60;
    float fixedDt = 0.02f;
    bool realtime = false;
    std::vector<std::string> sets;
    std::vector<std::string> exec; // FILE then ARGS
    std::string emitLuaApi;
    std::string pushToken;
    bool localServer = false;
    bool statusLines = false;
    bool watch = false;
    std::string snapshot;
    double snapshotEvery = 0;
    int benchBattle = 0;
    int benchFrames = BenchBattleRun{}.frames;
    std::string record, replay;
};

// Option values in messages: a short prefix, so a huge or binary token does not come back whole.
std::string Quoted(const std::string& text) {
    std::string shown;
    for (const char c : text.substr(0, 32))
        shown += c >= 32 && c < 127 ? c : '?';
    return "'" + shown + (text.size() > 32 ? "...'" : "'");
}

CLI::Validator IntegerIn(long long low, long long high) {
    return CLI::Validator(
        [low, high](std::string& text) -> std::string {
            long long value = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (text.empty() || error == std::errc::invalid_argument || end != text.data() + text.size())
                return Quoted(text) + " is not an integer";
            if (error == std::errc::result_out_of_range || value < low || value > high)
                return Quoted(text) + " is out of range " + std::to_string(low) + " to " +
                       std::to_string(high);
            return {};
        },
        "INT in [" + std::to_string(low) + ", " + std::to_string(high) + "]");
}

CLI::Validator NumberIn(double low, double high) {
    return CLI::Validator(
        [low, high](std::string& text) -> std::string {
            double value = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (text.empty() || error == std::errc::invalid_argument || end != text.data() + text.size())
                return Quoted(text) + " is not a number";
            if (error == std::errc::result_out_of_range || !std::isfinite(value))
                return Quoted(text) + " is not a finite number";
            if (value < low || value > high)
                return Quoted(text) + fmt::format(" is out of range {} to {}", low, high);
            return {};
        },
        fmt::format("NUMBER in [{}, {}]", low, high));
}

// About 31,700 years: far beyond any run, and its frame count stays an exact integer.
constexpr double kMaxSeconds = 1e12;

std::atomic<int> g_stopSignal{0};
std::string g_lastStatus;
std::string g_benchLine; // printed once everything is torn down, so that it is the run's last line

void OnStopSignal(int signal) {
    g_stopSignal.store(signal);
    std::signal(signal, SIG_DFL); // a second Ctrl-C ends a frame that hangs
}

// Stage reached, connection and latency, frames run.
// A recorded or replayed run reports the connection as it was at the frame's end, which a replay knows.
std::string StatusText(long long frames, const RunSession* session) {
    std::string net = "no network manager";
    if (Game::NetManager* manager = Game::Managers::NetManager.get()) {
        if (!(session ? session->connected() : manager->IsConnected()))
            net = "not connected";
        else if (!manager->client || manager->client->pings().empty())
            net = "connected, no pong yet"; // Ping() reads 999 then, which is no latency
        else
            net = fmt::format("connected, latency {} ms", manager->Ping());
    }
    return fmt::format("stage {}, {}, {} frames", Game::BootStageName(Game::Main::stage()), net, frames);
}

bool BootFailed() {
    return Game::Main::bootFailed() || !Game::GameStartup::Failure().empty();
}

// Runs frames until the scripts quit, the boot fails, a limit is reached or SIGINT/SIGTERM arrives. A
// deterministic frame lasts 1/fps s, so a time limit is a frame count (60 s at 60 fps: exactly 3,600 frames,
// however long the run); in real-time mode the frames' deltas add up in double precision.
int RunLimited(Engine::Player& player, const Options& o, Game::SnapshotRecorder* snapshots,
               bool& snapshotFailed, RunSession* session, long long& frames) {
    // A picture that cannot be written ends the series; the run goes on and exits non-zero.
    auto snapshot = [&](void (Game::SnapshotRecorder::*take)()) {
        if (!snapshots || snapshotFailed) return;
        try {
            (snapshots->*take)();
        } catch (const std::exception& e) {
            snapshotFailed = true;
            Engine::Debug::LogError(std::string("tankclient: snapshot failed: ") + e.what());
        }
    };
    Engine::PushService& push = Engine::PushService::Instance();
    bool tokenPending = !o.pushToken.empty();
    long long frameLimit = o.frames;
    if (o.seconds >= 0 && !o.realtime) {
        frameLimit = static_cast<long long>(std::round(o.seconds * o.fps));
        if (frameLimit == 0 && o.seconds > 0) frameLimit = 1;
    }
    // A replay runs the recorded frames; the scripts quit in the last one when it keeps to the recording.
    if (session && session->replayingRun()) frameLimit = session->recording().frames;
    const double secondsLimit = o.realtime ? o.seconds : -1;
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    if (frameLimit < 0 && secondsLimit < 0)
        Engine::Debug::Log("tankclient: no --frames or --seconds limit: running until the scripts quit "
                           "(Ctrl-C stops it)");
    frames = 0;
    double elapsed = 0;
    double nextStatus = 1.0;
    while (!player.quitRequested() && g_stopSignal.load() == 0) {
        if (frameLimit >= 0 && frames >= frameLimit) break;
        if (secondsLimit >= 0 && elapsed >= secondsLimit) break;
        if (session) session->BeforeFrame(player, frames + 1);
        player.RunFrame();
        ++frames;
        if (session && !session->AfterFrame(frames)) break;
        // Nothing more can happen then; running on would only wait for the limit (or for ever).
        if (BootFailed()) break;
        elapsed += Engine::Time::unscaledDeltaTime();
        // A deterministic frame takes no real time: the push test (a real thread) is waited for, so that
        // the stage a run reaches does not depend on the machine's load.
        if (!o.realtime && !push.WaitForChecks(std::chrono::seconds(30)))
            Engine::Debug::LogWarning("tankclient: the push dependency test is still running after 30 s");
        // Once the boot is past the push test, the handlers are subscribed if the service is available.
        if (tokenPending && Game::Main::stage() != Game::BootStage::None &&
            Game::Main::stage() != Game::BootStage::WaitingForPush) {
            tokenPending = false;
            push.RaiseTokenReceived(o.pushToken);
        }
        snapshot(&Game::SnapshotRecorder::AfterFrame);
        if (o.statusLines && Engine::Time::timeAsDouble() >= nextStatus) {
            nextStatus += 1.0;
            Engine::Debug::Log("tankclient: " + StatusText(frames, session));
        }
    }
    const int signal = g_stopSignal.load();
    // The last picture shows the world as the run left it, before the quit tears anything down.
    snapshot(&Game::SnapshotRecorder::Finish);
    // Taken before the quit, which closes the connection.
    g_lastStatus = StatusText(frames, session);
    const int code = player.Run({0, -1}); // delivers OnApplicationQuit once
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (signal != 0) {
        Engine::Debug::Log(fmt::format("tankclient: stopped by {}", signal == SIGINT ? "SIGINT" : "SIGTERM"));
        return 128 + signal;
    }
    return code;
}

// The shell sees one byte of the exit code: a code outside 0-255 becomes 255, so a failure never reads
// as success.
int ShellExitCode(int code) {
    if (code >= 0 && code <= 255) return code;
    Engine::Debug::LogWarning(
        fmt::format("tankclient: exit code {} is outside 0-255; exiting with 255", code));
    return 255;
}

// The push service's dependency test as the settings ask: "push.dependency" (a status name, default
// Available), "push.failToStart" (the test cannot start), "push.delayMs" (how long it takes).
void ConfigurePush() {
    const auto status =
        Engine::ParseDependencyStatus(Engine::Settings::GetString("push.dependency", "Available"));
    const long long delay = Engine::Settings::GetInt("push.delayMs", 0);
    if (delay < 0 || delay > 60000) throw std::invalid_argument("push.delayMs: must be 0 to 60000");
    Engine::PushService::Instance().ConfigureDependencyTest(status, std::chrono::milliseconds(delay),
                                                            Engine::Settings::GetBool("push.failToStart"));
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("--input: cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a recording keeps of the command line; the replay's own snapshot, log level and extra settings win.
RunRecording::Options RecordedOptions(const Options& o, const std::string& inputText) {
    RunRecording::Options r;
    r.data = o.data, r.streaming = o.streaming, r.persistent = o.persistent, r.luaSource = o.luaSource;
    r.screen = o.screen, r.fps = o.fps, r.fixedDt = o.fixedDt, r.realtime = o.realtime;
    r.statusLines = o.statusLines, r.sets = o.sets, r.exec = o.exec, r.input = inputText;
    return r;
}

Options ReplayedOptions(const Options& given, const RunRecording::Options& r) {
    Options o;
    o.data = r.data, o.streaming = r.streaming, o.persistent = r.persistent, o.luaSource = r.luaSource;
    o.screen = r.screen, o.fps = r.fps, o.fixedDt = r.fixedDt, o.statusLines = r.statusLines;
    o.sets = r.sets;
    o.sets.insert(o.sets.end(), given.sets.begin(), given.sets.end());
    o.exec = r.exec;
    o.logLevel = given.logLevel, o.snapshot = given.snapshot, o.snapshotEvery = given.snapshotEvery;
    o.replay = given.replay;
    // Frames of a real-time run come back with their recorded lengths, as fast as the machine goes.
    o.realtime = false;
    return o;
}

int Boot(const Options& given) {
    std::optional<RunRecording> replayed;
    if (!given.replay.empty()) replayed = RunRecording::Read(given.replay);
    const Options o = replayed ? ReplayedOptions(given, replayed->options) : given;
    const std::string inputText =
        replayed ? replayed->options.input : (o.input.empty() ? std::string() : ReadText(o.input));

    Engine::Debug::SetMinimumLevel(Engine::Debug::ParseLevel(o.logLevel));

    Engine::ApplicationConfig config;
    config.dataPath = o.data;
    config.streamingAssetsPath = o.streaming;
    config.persistentDataPath = o.persistent;
    Engine::Application::Configure(config);

    auto [w, h] = Engine::Screen::ParseSize(o.screen);
    Engine::Screen::SetResolution(w, h);

    Engine::Settings::LoadJsonFile(Engine::Application::dataPath() + "/settings.json");
    for (const std::string& assignment : o.sets)
        Engine::Settings::SetFromAssignment(assignment);
    if (!o.luaSource.empty()) {
        // The modules come from the folder, not from the script archive, in the boot as in --exec.
        Engine::Settings::Set("lua.sourceDir", o.luaSource);
        Game::AppConst::LuaBundleMode = false;
    }

    // A reference server in this process on an ephemeral port of 127.0.0.1; the sample connects to it.
    std::unique_ptr<Game::Server::TankServer> server;
    std::vector<std::string> recordedSets = o.sets;
    if (o.localServer) {
        Game::Server::TankServerOptions serverOptions;
        serverOptions.modulus = Game::Net::KeyModulus::FromSettings();
        server = std::make_unique<Game::Server::TankServer>(serverOptions);
        server->Start();
        Engine::Settings::Set("sample.server", fmt::format("127.0.0.1:{}", server->port()));
        recordedSets.push_back(fmt::format("sample.server=127.0.0.1:{}", server->port()));
        Engine::Debug::Log(fmt::format("tankclient: reference server on 127.0.0.1:{}", server->port()));
    }

    Engine::PlayerOptions options;
    options.deterministic = !o.realtime;
    options.frameDelta = 1.0f / static_cast<float>(o.fps);
    options.fixedDelta = o.fixedDt;
    options.targetFrameRate = o.realtime ? o.fps : 0;
    Engine::Player player(options);
    if (o.watch) {
        // Before the VM starts, so that every module it loads is tracked.
        Engine::Settings::Set("lua.watch", "true");
        Engine::GameObject* watcher = Engine::GameObject::Create("SourceWatcher");
        Engine::GameObject::DontDestroyOnLoad(watcher);
        watcher->AddComponent<Game::SourceWatcher>();
    }
    std::optional<RunSession> session;
    if (replayed) {
        session.emplace(RunSession::Replay(std::move(*replayed)));
    } else if (!o.record.empty()) {
        RunRecording recording;
        recording.options = RecordedOptions(o, inputText);
        recording.options.sets = recordedSets;
        const long long every = Engine::Settings::GetInt("replay.digestEvery", 10);
        if (every < 0 || every > 1000000)
            throw std::invalid_argument("replay.digestEvery: must be 0 to 1000000");
        recording.digestEvery = static_cast<int>(every);
        session.emplace(RunSession::Record(std::move(recording), o.record));
    }
    if (session) session->Start();
    if (!inputText.empty())
        Engine::Input::feed().LoadText(inputText,
                                       o.input.empty() ? std::string("the recorded input") : o.input);

    if (o.benchBattle > 0) {
        BenchBattleRun run;
        run.vehicles = o.benchBattle;
        run.frames = o.benchFrames;
        run.sourceMode = !o.luaSource.empty();
        return ShellExitCode(RunBenchBattle(player, run, g_benchLine));
    }
    if (o.exec.empty()) {
        ConfigurePush();
        // The updater stage writes the download folder's index; the player makes the folder.
        std::error_code ignored;
        std::filesystem::create_directories(Game::AppConst::AssetDownloadPath(), ignored);
        Game::GameStartup::Install();
        LoadStartScene(Engine::Application::dataPath());
    } else if (auto ended =
                   StartExec({o.exec.front(), {o.exec.begin() + 1, o.exec.end()}, !o.luaSource.empty()})) {
        // A script that quit before the first frame is a run of no frames, recorded and replayed as such.
        return ShellExitCode(session ? session->Finish(0, *ended) : *ended);
    }
    std::unique_ptr<Game::SnapshotRecorder> snapshots;
    if (!o.snapshot.empty())
        snapshots = std::make_unique<Game::SnapshotRecorder>(
            o.snapshot, o.snapshotEvery,
            [](const std::string& path) { Engine::Debug::Log("tankclient: snapshot " + path); });
    bool snapshotFailed = false;
    long long frames = 0;
    int code = RunLimited(player, o, snapshots.get(), snapshotFailed, session ? &*session : nullptr, frames);
    if (session) code = session->Finish(frames, code);
    if (code == 0 && snapshotFailed) code = 2;
    if (code == 0 && BootFailed()) {
        const std::string& reason = Game::GameStartup::Failure();
        Engine::Debug::LogError("tankclient: the boot failed: " +
                                (reason.empty() ? std::string("see the error above") : reason));
        code = 2;
    }
    Engine::Debug::Log(fmt::format("tankclient: {}, exit code {}", g_lastStatus, code));
    return ShellExitCode(code);
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"tankclient: runs the tank client core on a content folder"};
    Options o;
    app.add_option("--data", o.data, "content folder holding Start.scene")->check(CLI::ExistingDirectory);
    app.add_option("--streaming", o.streaming, "shipped-files folder (default: DATA/StreamingAssets)");
    app.add_option("--persistent", o.persistent, "writable per-user folder");
    auto* luaSource = app.add_option("--lua-source", o.luaSource, "load scripts from this source folder")
                          ->check(CLI::ExistingDirectory);
    app.add_flag(
           "--watch", o.watch,
           "reload a required module of the --lua-source folder at the end of the frame its file changed in")
        ->needs(luaSource);
    auto* frames = app.add_option("--frames", o.frames, "stop after N frames")
                       ->check(IntegerIn(0, std::numeric_limits<int>::max()));
    app.add_option("--seconds", o.seconds,
                   "stop after S seconds of unscaled time (deterministic: the nearest whole frame)")
        ->check(NumberIn(0, kMaxSeconds))
        ->excludes(frames);
    app.add_option("--fps", o.fps, "frames per second (deterministic frame length, or real-time target)")
        ->check(IntegerIn(1, 1000))
        ->capture_default_str();
    app.add_option("--fixed-dt", o.fixedDt, "fixed physics step in seconds")
        ->check(NumberIn(0.0001, 1.0))
        ->capture_default_str();
    app.add_flag("--realtime", o.realtime, "frames last as long as they take");
    app.add_option("--screen", o.screen, "screen size WxH in pixels")->capture_default_str();
    app.add_option("--log-level", o.logLevel, "lowest level logged: info, warning or error")
        ->capture_default_str();
    app.add_option("--set", o.sets, "setting KEY=VALUE (repeatable)");
    app.add_option("--input", o.input, "recorded input file to feed")->check(CLI::ExistingFile);
    app.add_option("--push-token", o.pushToken,
                   "raise a push registration token once the boot is past the push test");
    app.add_flag("--local-server", o.localServer,
                 "start a reference server on 127.0.0.1 (ephemeral port) and set sample.server to it");
    app.add_flag("--status", o.statusLines,
                 "log the boot stage, connection and frames once a second of game time");
    app.add_option("--exec", o.exec, "run FILE.lua [ARGS] on the script VM in place of the updater")
        ->expected(1, -1);
    app.add_option("--emit-lua-api", o.emitLuaApi,
                   "write Lua annotation files and a luacheck config into DIR");
    auto* snapshot =
        app.add_option("--snapshot", o.snapshot,
                       "write pictures of the run (map and screen view) to FILE-map.png, FILE-screen.png")
            ->check(CLI::Validator(
                [](std::string& path) -> std::string {
                    try {
                        Game::SnapshotRecorder::CheckPath(path);
                    } catch (const std::exception& e) {
                        return e.what();
                    }
                    return {};
                },
                "FILE.png"));
    app.add_option("--snapshot-every", o.snapshotEvery,
                   "with --snapshot: a numbered series, one every S seconds of game time")
        ->check(NumberIn(0.001, kMaxSeconds))
        ->needs(snapshot);
    auto* bench = app.add_option("--bench-battle", o.benchBattle,
                                 "run N computer-driven vehicles of the sample battle and print their costs")
                      ->check(IntegerIn(1, kBenchBattleMaxVehicles));
    app.add_option("--bench-frames", o.benchFrames, "frames the --bench-battle run measures")
        ->check(IntegerIn(1, 1000000))
        ->needs(bench)
        ->capture_default_str();
    auto* record = app.add_option("--record", o.record, "write what enters the run from outside to FILE");
    auto* replay = app.add_option("--replay", o.replay, "play a recorded run again, without a server")
                       ->check(CLI::ExistingFile)
                       ->excludes(record);
    for (const char* name : {"--data", "--streaming", "--persistent", "--lua-source", "--frames", "--seconds",
                             "--fps", "--fixed-dt", "--realtime", "--screen", "--input", "--local-server",
                             "--status", "--exec", "--push-token", "--watch", "--bench-battle"})
        replay->excludes(app.get_option(name));
    CLI11_PARSE(app, argc, argv);
    if (o.benchBattle > 0 && !o.exec.empty())
        return app.exit(CLI::ValidationError("--bench-battle", "cannot be combined with --exec"));
    // Its frames are deterministic: a real-time frame would measure the pacing's sleep.
    if (o.benchBattle > 0 && o.realtime)
        return app.exit(CLI::ValidationError("--bench-battle", "cannot be combined with --realtime"));
    // The script is refused like the files of --input and --data; its ARGS are the script's own.
    if (!o.exec.empty()) {
        if (std::string error = CLI::ExistingFile(o.exec.front()); !error.empty())
            return app.exit(CLI::ValidationError("--exec", error));
    }
    if (!o.emitLuaApi.empty()) {
        try {
            EmitLuaApi(o.emitLuaApi);
            return 0;
        } catch (const std::exception& e) {
            std::cerr << "tankclient: " << e.what() << "\n";
            return 2;
        }
    }

    try {
        const int code = Boot(o);
        if (!g_benchLine.empty()) std::cout << g_benchLine << std::endl;
        return code;
    } catch (const std::exception& e) {
        std::cerr << "tankclient: " << e.what() << "\n";
        return 2;
    }
}
