// tankclient: boots the start scene of a content folder and runs the frame loop.
#include "shell/Main.h"
#include "Exec.h"
#include "engine/app/Application.h"
#include "engine/app/Screen.h"
#include "engine/app/Settings.h"
#include "engine/audio/AudioListener.h"
#include "engine/core/Debug.h"
#include "engine/input/Input.h"
#include "engine/input/InputFeed.h"
#include "engine/loop/Player.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "shell/AppConst.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <exception>
#include <filesystem>
#include <iostream>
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
};

// The start scene: its root object carries Main and the audio listener.
void BuildStartScene() {
    Engine::GameObject* root = Engine::GameObject::Create("Main");
    root->AddComponent<Engine::AudioListener>();
    root->AddComponent<Game::Main>();
}

int Boot(const Options& o) {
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
    if (!o.luaSource.empty()) Engine::Settings::Set("lua.sourceDir", o.luaSource);

    Engine::PlayerOptions options;
    options.deterministic = !o.realtime;
    options.frameDelta = 1.0f / static_cast<float>(o.fps);
    options.fixedDelta = o.fixedDt;
    options.targetFrameRate = o.realtime ? o.fps : 0;
    Engine::Player player(options);
    if (!o.input.empty()) Engine::Input::feed().LoadFile(o.input);

    if (!o.exec.empty()) {
        if (!o.luaSource.empty()) Game::AppConst::LuaBundleMode = false;
        return RunExec({o.exec.front(), {o.exec.begin() + 1, o.exec.end()}, o.frames, o.seconds});
    }
    BuildStartScene();
    int code = player.Run({o.frames, o.seconds});
    Engine::Debug::Log(fmt::format("tankclient: {} frames, {:.2f} s of game time, exit code {}",
                                   Engine::Time::frameCount(), Engine::Time::time(), code));
    return code;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"tankclient: runs the tank client core on a content folder"};
    Options o;
    app.add_option("--data", o.data, "content folder holding Start.scene")->check(CLI::ExistingDirectory);
    app.add_option("--streaming", o.streaming, "shipped-files folder (default: DATA/StreamingAssets)");
    app.add_option("--persistent", o.persistent, "writable per-user folder");
    app.add_option("--lua-source", o.luaSource, "load scripts from this source folder");
    auto* frames = app.add_option("--frames", o.frames, "stop after N frames")->check(CLI::NonNegativeNumber);
    app.add_option("--seconds", o.seconds, "stop after S seconds of unscaled time")
        ->check(CLI::NonNegativeNumber)
        ->excludes(frames);
    app.add_option("--fps", o.fps, "frames per second (deterministic frame length, or real-time target)")
        ->check(CLI::Range(1, 1000));
    app.add_option("--fixed-dt", o.fixedDt, "fixed physics step in seconds")->check(CLI::Range(0.0001, 1.0));
    app.add_flag("--realtime", o.realtime, "frames last as long as they take");
    app.add_option("--screen", o.screen, "screen size WxH");
    app.add_option("--log-level", o.logLevel, "info, warning or error");
    app.add_option("--set", o.sets, "setting KEY=VALUE (repeatable)");
    app.add_option("--input", o.input, "recorded input file to feed")->check(CLI::ExistingFile);
    app.add_option("--exec", o.exec, "run FILE.lua [ARGS] on the script VM in place of the updater")
        ->expected(1, -1);
    CLI11_PARSE(app, argc, argv);

    try {
        return Boot(o);
    } catch (const std::exception& e) {
        std::cerr << "tankclient: " << e.what() << "\n";
        return 2;
    }
}
