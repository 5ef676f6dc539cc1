// tanksoak_net: the client core's connection through many connect-and-close cycles. A `tankserver --rooms`
// child process serves a few in-process players who keep sending poses through a room, while one client
// cycles against it (connect, sometimes join and pose, close; a fresh client every other cycle) and
// against a server that misbehaves at random. Threads, descriptors and memory are read from /proc before,
// during and after, printed as a table; the run fails when any grows, when a player loses its game, or
// when the client is not usable (connect, ping, pong) after a block of bad servers.
#include "MisbehavingServer.h"
#include "ProcessFigures.h"

#include "RoomClient.h"
#include "RoomProtocol.h"
#include "engine/core/Debug.h"
#include "net/NetDataEvent.h"
#include "net/NetStatusEvent.h"
#include "net/ObjectPool.h"
#include "net/TcpGameClient.h"
#include "support/ClientRun.h"
#include "support/CountingNew.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <typeindex>
#include <vector>

#ifndef TANKSERVER_PROGRAM
#define TANKSERVER_PROGRAM "tankserver"
#endif

namespace {

using Game::Events::NetDataEvent;
using Game::Events::NetStatusEvent;
using Game::Net::TcpGameClient;
using Game::Net::TcpGameClientOptions;
namespace P = Game::Server::RoomProtocol;
using Clock = std::chrono::steady_clock;

// Every wait ends on what it awaits; this bound only turns a hang into a failure.
constexpr auto kBound = std::chrono::seconds(10);

struct Options {
    int cycles = 10000;    // against the good server
    int badCycles = 10000; // against the misbehaving one
    int players = 4;
    int samples = 10; // rows during the run
    std::uint32_t seed = 1;
    double tolerancePercent = 5;
    double heapSlackKib = 1024;
    double residentSlackKib = 8192;
    std::string server = TANKSERVER_PROGRAM;
};

// A client of the core with handlers that count what they are given.
struct Peer {
    explicit Peer(TcpGameClientOptions options = {})
        : client(std::make_unique<TcpGameClient>(std::move(options))) {
        client->SetDataHandler([this](const std::shared_ptr<NetDataEvent>& e) {
            ++packets;
            if (e->cmd() == P::POSE) ++poses;
            if (e->cmd() == P::JOINED) ++joined;
            if (e->cmd() == P::REFUSED) {
                ++refused;
                const auto& body = e->data();
                const auto why = body ? P::DecodeRefused(*body) : std::nullopt;
                refusal =
                    why ? fmt::format("code {}: {}", static_cast<int>(why->code), why->text) : "malformed";
            }
        });
        client->SetStatusHandler([this](const std::shared_ptr<NetStatusEvent>& e) {
            if (e->type == NetStatusEvent::EVENT_CONNECTION_SUCCEED) ++succeeded;
            if (e->type == NetStatusEvent::EVENT_CONNECTION_FAIL) ++failed;
            if (e->type == NetStatusEvent::EVENT_DISCONNECT) ++disconnected;
        });
    }
    long Outcomes() const { return succeeded + failed; }
    void Send(std::int16_t cmd, P::Bytes body) { client->Send(cmd, body); } // scrambles its own copy

    std::unique_ptr<TcpGameClient> client;
    long succeeded = 0, failed = 0, disconnected = 0, packets = 0, poses = 0, joined = 0, refused = 0;
    std::string refusal; // the last refusal's code and text
};

// The server program as a child process, its output in a file; the port from its listening line.
class ServerProcess {
public:
    explicit ServerProcess(const std::string& program)
        : _log(std::filesystem::temp_directory_path() / fmt::format("soak-net-server-{}.log", ::getpid())) {
        _pid = SpawnLogged({program, "--rooms", "--port", "0", "--log-level", "warning"}, _log.string());
        if (_pid <= 0) throw std::runtime_error("cannot start " + program);
        const std::string mark = "listening on 127.0.0.1:";
        const auto until = Clock::now() + kBound;
        while (_port == 0 && Clock::now() < until) {
            std::ifstream in(_log);
            std::string line;
            while (std::getline(in, line))
                if (const auto at = line.find(mark); at != std::string::npos)
                    _port = static_cast<std::uint16_t>(std::stoi(line.substr(at + mark.size())));
            if (_port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (_port == 0) {
            Stop();
            throw std::runtime_error(program + " did not say where it listens within 10 s");
        }
    }
    ~ServerProcess() { Stop(); }
    pid_t pid() const { return _pid; }
    std::uint16_t port() const { return _port; }
    // Ends the server; its exit status (-1 when it was not running).
    int Stop() {
        if (_pid <= 0) return -1;
        ::kill(_pid, SIGTERM);
        int status = 0;
        ::waitpid(_pid, &status, 0);
        _pid = -1;
        std::error_code ignored;
        std::filesystem::remove(_log, ignored);
        return status;
    }

private:
    std::filesystem::path _log;
    pid_t _pid = -1;
    std::uint16_t _port = 0;
};

struct Row {
    std::string at;
    long cycles = 0;
    Soak::ProcessFigures self, server;
    // Event records idle in the pool: it keeps up to its limit of them after a flood, part of the heap.
    std::size_t pooled = Game::Net::ObjectPool::Count(typeid(NetDataEvent)) +
                         Game::Net::ObjectPool::Count(typeid(NetStatusEvent));
};

class NetSoak {
public:
    explicit NetSoak(const Options& o) : _o(o), _server(o.server), _bad(o.seed), _random(o.seed + 1) {}

    int Run() {
        std::cout << fmt::format(
                         "tanksoak_net: seed {} (misbehaving server), seed {} (the cycles); {} cycles "
                         "against tankserver --rooms on port {}, {} against the misbehaving server on "
                         "port {}, {} players\n",
                         _o.seed, _o.seed + 1, _o.cycles, _server.port(), _o.badCycles, _bad.port(),
                         _o.players)
                  << std::flush;
        JoinPlayers();
        _cycler = std::make_unique<Peer>(CyclerOptions());
        for (int i = 0; i < 20; ++i) { // the warm-up: the pools and the allocator's arenas find their size
            GoodCycle(i);
            BadCycle(i);
        }
        Usable("warm-up");
        Record("start", 0);
        const int total = std::max(_o.cycles, _o.badCycles);
        const int block = std::max(1, total / std::max(1, _o.samples));
        for (int i = 0; i < total; ++i) {
            if (i < _o.cycles) GoodCycle(i);
            if (i < _o.badCycles) BadCycle(i);
            if ((i + 1) % block == 0 || i + 1 == total) {
                Usable(fmt::format("after cycle {}", i + 1));
                Record(i + 1 == total ? "end" : "during", i + 1);
            }
        }
        CheckPlayers();
        Report();
        long poses = 0;
        for (const auto& p : _players)
            poses += p->poses;
        // Then everything closed: not compared, it shows what the players and the cycler held.
        _players.clear();
        _cycler.reset();
        Settle();
        Row closed{"all closed", total, Soak::ReadSelf(), Soak::ReadProcess(_server.pid())};
        _rows.push_back(closed);
        PrintTable();
        for (int a = 0; a < Soak::MisbehavingServer::kActs; ++a)
            std::cout << fmt::format(
                "tanksoak_net: misbehaving server: {} x {}\n", _bad.acts()[a],
                Soak::MisbehavingServer::Name(static_cast<Soak::MisbehavingServer::Act>(a)));
        std::cout << fmt::format("tanksoak_net: cycles: good {} connected, {} joined; bad {} connected, {} "
                                 "disconnected by the server; {} usability checks; {} poses relayed to the "
                                 "players\n",
                                 _goodConnected, _goodJoined, _badConnected, _badDisconnected, _usableChecks,
                                 poses);
        if (const int status = _server.Stop(); !(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) &&
                                               !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
            _failures += fmt::format("tanksoak_net: tankserver ended with status {}\n", status);
        if (!_failures.empty()) {
            std::cout << _failures;
            return 1;
        }
        std::cout << "tanksoak_net: steady: no growth in threads, descriptors or memory; the client stayed "
                     "usable\n";
        return 0;
    }

private:
    TcpGameClientOptions CyclerOptions() const {
        TcpGameClientOptions options;
        options.heartbeatDelayMs = 100; // so that the usability check sees a pong soon
        return options;
    }

    void Fail(const std::string& text) {
        if (_failures.size() < 4000) _failures += "tanksoak_net: " + text + "\n";
    }

    // Drains every client's events and keeps the players' poses going: what every wait does while it waits.
    void Service() {
        const auto now = Clock::now();
        for (std::size_t i = 0; i < _players.size(); ++i) {
            Peer& p = *_players[i];
            p.client->HandleEvent();
            if (now - _lastPose > std::chrono::milliseconds(20) && p.client->isConnected())
                p.Send(P::POSE, RoomTest::Pose(static_cast<std::uint16_t>(i + 1), ++_poseSeq));
        }
        if (now - _lastPose > std::chrono::milliseconds(20)) _lastPose = now;
        if (_cycler) _cycler->client->HandleEvent();
    }

    bool WaitFor(const std::function<bool()>& done, Peer* also = nullptr) {
        const auto until = Clock::now() + kBound;
        for (;;) {
            Service();
            if (also && also != _cycler.get()) also->client->HandleEvent();
            if (done()) return true;
            if (Clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // Holds for `ms` while serving; ends early when `stop` holds.
    void Hold(int ms, Peer& peer, const std::function<bool()>& stop) {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until && !stop()) {
            Service();
            if (&peer != _cycler.get()) peer.client->HandleEvent();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

    void JoinPlayers() {
        for (int i = 0; i < _o.players; ++i) {
            _players.push_back(std::make_unique<Peer>());
            Peer& p = *_players.back();
            p.client->Connect("127.0.0.1", _server.port());
            if (!WaitFor([&] { return p.Outcomes() > 0; }) || p.succeeded != 1)
                throw std::runtime_error(fmt::format("player {} could not connect to tankserver", i + 1));
            p.Send(P::JOIN, P::EncodeJoin({1, static_cast<std::uint16_t>(i + 1),
                                           static_cast<std::uint8_t>(i % 2), "LightTank"}));
            if (!WaitFor([&] { return p.joined + p.refused > 0; }) || p.joined != 1)
                throw std::runtime_error(fmt::format("player {} could not join room 1", i + 1));
        }
    }

    // Connect and close against tankserver: sometimes closed before the outcome, sometimes after a join
    // and a pose; on a fresh client every other cycle.
    void GoodCycle(int i) {
        std::unique_ptr<Peer> fresh;
        if (i % 2 == 1) fresh = std::make_unique<Peer>();
        Peer& peer = fresh ? *fresh : *_cycler;
        const int mode = std::uniform_int_distribution<int>(0, 7)(_random);
        const long before = peer.Outcomes();
        const long failed = peer.failed;
        peer.client->Connect("127.0.0.1", _server.port());
        if (mode == 0) { // closed while the attempt may still be pending
            peer.client->Close();
            peer.client->HandleEvent();
            return;
        }
        if (!WaitFor([&] { return peer.Outcomes() > before; }, &peer)) {
            Fail(fmt::format("good cycle {}: no outcome of the connection within 10 s", i));
        } else if (peer.failed > failed) {
            Fail(fmt::format("good cycle {}: the connection to tankserver failed", i));
        } else {
            ++_goodConnected;
            if (mode == 1) {
                const long answers = peer.joined + peer.refused;
                const long refused = peer.refused;
                const auto room = static_cast<std::uint16_t>(2 + (i / 8) % 50);
                peer.Send(P::JOIN, P::EncodeJoin({room, 500, 0, "HeavyTank"}));
                if (!WaitFor([&] { return peer.joined + peer.refused > answers; }, &peer))
                    Fail(fmt::format("good cycle {}: no answer to a join of room {}", i, room));
                else if (peer.refused > refused)
                    Fail(fmt::format("good cycle {}: the join of room {} was refused ({})", i, room,
                                     peer.refusal));
                else
                    ++_goodJoined;
                peer.Send(P::POSE, RoomTest::Pose(500, static_cast<std::uint32_t>(i)));
            }
        }
        peer.client->Close();
        peer.client->HandleEvent();
    }

    // Connect to the misbehaving server, hold a little (sending now and then) unless it hangs up, close.
    void BadCycle(int i) {
        std::unique_ptr<Peer> fresh;
        if (i % 2 == 1) fresh = std::make_unique<Peer>();
        Peer& peer = fresh ? *fresh : *_cycler;
        const long before = peer.Outcomes();
        const long dropped = peer.disconnected;
        peer.client->Connect("127.0.0.1", _bad.port());
        if (!WaitFor([&] { return peer.Outcomes() > before; }, &peer)) {
            Fail(fmt::format("bad cycle {}: no outcome of the connection within 10 s", i));
        } else if (peer.client->isConnected()) {
            ++_badConnected;
            const int hold = std::uniform_int_distribution<int>(0, 20)(_random);
            int sends = std::uniform_int_distribution<int>(0, 3)(_random);
            Hold(hold, peer, [&] {
                if (sends-- > 0) peer.Send(800, P::Bytes(static_cast<std::size_t>(sends * 100), 3));
                return peer.disconnected > dropped;
            });
            if (peer.disconnected > dropped) ++_badDisconnected;
        }
        peer.client->Close();
        peer.client->HandleEvent();
    }

    // The cycler connects to tankserver and gets a pong to its ping.
    void Usable(const std::string& when) {
        ++_usableChecks;
        Peer& peer = *_cycler;
        const long before = peer.succeeded;
        peer.client->Connect("127.0.0.1", _server.port());
        if (!WaitFor([&] { return peer.succeeded > before; }))
            Fail("the client could not connect to tankserver " + when);
        else if (!WaitFor([&] { return peer.client->lastPongMsgTime != 0; }))
            Fail("the client got no pong from tankserver within 10 s " + when);
        peer.client->Close();
        peer.client->HandleEvent();
    }

    // Waits until the bad server has let go of every connection, the threads have come back down to the
    // start's and tankserver has reaped the last cycle's connection; bounded.
    // Waits (bounded) for what the last cycles still had in flight, a socket being closed by the network
    // thread say, so that only what stays is read as growth.
    void Settle() {
        const long threads = _rows.empty() ? -1 : _rows.front().self.threads;
        const long fds = _rows.empty() ? -1 : _rows.front().self.descriptors;
        const long serverFds = _rows.empty() ? -1 : _rows.front().server.descriptors;
        WaitFor([&] {
            const Soak::ProcessFigures self = Soak::ReadSelf();
            return _bad.openConnections() == 0 && (threads < 0 || self.threads <= threads) &&
                   (fds < 0 || self.descriptors <= fds) &&
                   (serverFds < 0 || Soak::ReadProcess(_server.pid()).descriptors <= serverFds);
        });
    }

    void Record(const char* at, long cycles) {
        Settle();
        _rows.push_back({at, cycles, Soak::ReadSelf(), Soak::ReadProcess(_server.pid())});
        const Row& r = _rows.back();
        std::cout << fmt::format(
                         "tanksoak_net: {} (cycle {}): {} threads, {} descriptors, RSS {} KiB, C++ new "
                         "{:.1f} KiB\n",
                         r.at, r.cycles, r.self.threads, r.self.descriptors, r.self.residentKb,
                         static_cast<double>(r.self.newBytes) / 1024.0)
                  << std::flush;
    }

    void CheckPlayers() {
        for (std::size_t i = 0; i < _players.size(); ++i) {
            const Peer& p = *_players[i];
            if (!p.client->isConnected() || p.disconnected > 0)
                Fail(fmt::format("player {} lost its connection", i + 1));
            if (_players.size() > 1 && p.poses == 0)
                Fail(fmt::format("player {} got no pose of the others", i + 1));
        }
    }

    void Report() {
        const Row& start = _rows.front();
        std::vector<double> heap, newBytes, resident;
        std::vector<std::string> at;
        for (const Row& r : _rows) {
            if (r.self.threads > start.self.threads)
                Fail(fmt::format("threads grew from {} to {} ({}, cycle {})", start.self.threads,
                                 r.self.threads, r.at, r.cycles));
            if (r.self.descriptors > start.self.descriptors)
                Fail(fmt::format("descriptors grew from {} to {} ({}, cycle {})", start.self.descriptors,
                                 r.self.descriptors, r.at, r.cycles));
            if (r.server.threads > start.server.threads || r.server.descriptors > start.server.descriptors)
                Fail(fmt::format("tankserver grew from {} threads, {} descriptors to {}, {} ({}, cycle {})",
                                 start.server.threads, start.server.descriptors, r.server.threads,
                                 r.server.descriptors, r.at, r.cycles));
            heap.push_back(static_cast<double>(r.self.heapBytes) / 1024.0);
            newBytes.push_back(static_cast<double>(r.self.newBytes) / 1024.0);
            resident.push_back(static_cast<double>(r.self.residentKb));
            at.push_back(fmt::format("cycle {}", r.cycles));
        }
        std::vector<std::string> failures = {
            Soak::GrowthFailures("the C++ new heap", newBytes, at, _o.tolerancePercent, _o.heapSlackKib),
            Soak::GrowthFailures("the C allocator's heap", heap, at, _o.tolerancePercent, _o.heapSlackKib)};
        if (Soak::kSanitizerHoldsFreedMemory) {
            std::cout
                << "tanksoak_net: resident memory not compared: the address sanitizer's quarantine holds "
                   "freed blocks (the heap figures are its count of blocks in use)\n";
        } else {
            failures.push_back(Soak::GrowthFailures("the resident memory", resident, at, _o.tolerancePercent,
                                                    _o.residentSlackKib));
        }
        for (const std::string& text : failures)
            if (!text.empty()) Fail(text.substr(0, text.size() - 1));
    }

    void PrintTable() const {
        Soak::Table table({"at", "cycles", "threads", "fds", "RSS KiB", "C++ new KiB", "heap KiB",
                           "pooled events", "server threads", "server fds", "server RSS KiB"});
        for (const Row& r : _rows)
            table.Add({r.at, std::to_string(r.cycles), std::to_string(r.self.threads),
                       std::to_string(r.self.descriptors), std::to_string(r.self.residentKb),
                       fmt::format("{:.1f}", static_cast<double>(r.self.newBytes) / 1024.0),
                       fmt::format("{:.1f}", static_cast<double>(r.self.heapBytes) / 1024.0),
                       std::to_string(r.pooled), std::to_string(r.server.threads),
                       std::to_string(r.server.descriptors), std::to_string(r.server.residentKb)});
        std::cout << table.Text();
    }

    Options _o;
    ServerProcess _server;
    Soak::MisbehavingServer _bad;
    std::mt19937 _random;
    std::vector<std::unique_ptr<Peer>> _players;
    std::unique_ptr<Peer> _cycler;
    Clock::time_point _lastPose = Clock::now();
    std::uint32_t _poseSeq = 0;
    std::vector<Row> _rows;
    std::string _failures;
    long _goodConnected = 0, _goodJoined = 0, _badConnected = 0, _badDisconnected = 0, _usableChecks = 0;
};

} // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "tanksoak_net: the client through many connect-and-close cycles against good and bad servers"};
    Options o;
    app.add_option("--cycles", o.cycles, "cycles against tankserver --rooms")
        ->check(CLI::Range(0, 10000000))
        ->capture_default_str();
    app.add_option("--bad-cycles", o.badCycles, "cycles against the misbehaving server")
        ->check(CLI::Range(0, 10000000))
        ->capture_default_str();
    app.add_option("--players", o.players, "in-process players posing through a room")
        ->check(CLI::Range(0, 16))
        ->capture_default_str();
    app.add_option("--samples", o.samples, "table rows during the run")
        ->check(CLI::Range(1, 1000))
        ->capture_default_str();
    app.add_option("--seed", o.seed, "the misbehaving server's seed (the cycles take seed + 1)")
        ->capture_default_str();
    app.add_option("--tolerance", o.tolerancePercent, "growth in percent over the first rows that fails")
        ->check(CLI::Range(0.0, 1000.0))
        ->capture_default_str();
    app.add_option("--heap-slack", o.heapSlackKib, "heap growth in KiB that never fails")
        ->capture_default_str();
    app.add_option("--rss-slack", o.residentSlackKib, "resident growth in KiB that never fails")
        ->capture_default_str();
    app.add_option("--server", o.server, "the tankserver program")
        ->check(CLI::ExistingFile)
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);
    // The misbehaving server makes the client warn on every cycle; errors still show.
    Engine::Debug::SetMinimumLevel(Engine::Debug::ParseLevel("error"));
    ::signal(SIGPIPE, SIG_IGN);
    // A fixed threshold keeps glibc from raising it after the first 16 MiB inflation is freed, which would
    // keep the next ones' pages in the heap: resident memory then shows use, not the allocator's reserve.
    if (!Soak::kSanitizerHoldsFreedMemory) mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    try {
        NetSoak soak(o);
        return soak.Run();
    } catch (const std::exception& e) {
        std::cerr << "tanksoak_net: " << e.what() << "\n";
        return 2;
    }
}
