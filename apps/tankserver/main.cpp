// tankserver: the reference game server; speaks the client's framing and scrambling on one TCP port.
#include "TankServer.h"

#include "engine/app/Settings.h"
#include "engine/core/Debug.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <exception>
#include <iostream>
#include <pthread.h>
#include <string>
#include <vector>

// Turns the command line into server options, runs the server on its own thread and keeps the main
// thread waiting for SIGINT or SIGTERM. Settings given with --set go into the global settings
// first, FromSettings reads them into the options, and the dedicated flags are then laid on top.
// The exit code is 0 after a signal and 2 when an exception stops the start, such as a setting out
// of range or an address that cannot be bound.
int main(int argc, char** argv) {
    CLI::App app{"tankserver: reference server for the tank client's game protocol"};
    const Game::Server::TankServerOptions defaults;
    std::size_t compressAbove = defaults.compressAbove;
    bool echo = false;
    bool rooms = false;
    std::string bind = defaults.bind;
    int port = 7777;
    std::vector<std::string> sets;
    std::string logLevel = "info";
    app.add_option("--bind", bind, "IPv4 address to listen on");
    app.add_option("--port", port, "TCP port (0: any free port)")->check(CLI::Range(0, 65535));
    auto* echoFlag = app.add_flag("--echo", echo, "send a client alone on the server its own packets back");
    app.add_flag("--rooms", rooms,
                 "relay the room protocol within rooms (docs/net.md) instead of to everyone")
        ->excludes(echoFlag);
    app.add_option("--compress-above", compressAbove, "compress bodies longer than this many bytes");
    app.add_option(
        "--set", sets,
        "setting KEY=VALUE (repeatable): net.keyModulus, server.maxOutboxBytes, server.maxInflatedBytes, "
        "server.maxClients, server.maxRooms, server.roomSize");
    app.add_option("--log-level", logLevel, "info, warning or error");
    // Returns from main by itself on --help or a parse error, such as --echo together with
    // --rooms, so nothing below runs then.
    CLI11_PARSE(app, argc, argv);

    try {
        Engine::Debug::SetMinimumLevel(Engine::Debug::ParseLevel(logLevel));
        // These must be in place before FromSettings below, which reads each setting once into the
        // options.
        for (const std::string& assignment : sets)
            Engine::Settings::SetFromAssignment(assignment);
        Game::Net::KeyModulus::LoadCurrent();
        Game::Server::TankServerOptions options = Game::Server::TankServerOptions::FromSettings();
        options.bind = bind;
        options.echo = echo;
        options.rooms = rooms;
        options.compressAbove = compressAbove;
        // The range check on --port keeps the value within 0 to 65535, so the cast loses nothing;
        // 65536 is refused there instead of wrapping to 0.
        options.port = static_cast<std::uint16_t>(port);

        // The signals wait here; the polling thread never sees them.
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        // Has to come before Start: a new thread inherits the mask of the thread that creates it,
        // and sigwait needs the signals blocked, or their default action would end the process
        // without Stop.
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);

        Game::Server::TankServer server(options);
        server.Start();
        // Asks the server for the port, since options.port is still 0 when any free port was
        // requested. std::endl flushes, so a reader on a pipe sees the line before the wait
        // begins.
        std::cout << "tankserver: listening on " << options.bind << ":" << server.port() << std::endl;
        int received = 0;
        sigwait(&signals, &received);
        Engine::Debug::LogFormat("tankserver: signal {}, stopping", received);
        server.Stop();
        return 0;
    } catch (const std::exception& e) {
        // The one program name in front: the messages below it carry none.
        std::cerr << "tankserver: " << e.what() << "\n";
        return 2;
    }
}
