#pragma once

#include "RunRecording.h"
#include "net/NetReplayHook.h"

#include <string>

namespace Engine {
class Player;
}

// Records a run (`--record`) or plays a recording back (`--replay`) around the frame loop: the clock the
// scripts read, the frame lengths, the generator's seed, the connection's events and, every few frames, the
// pose of every active object. Installed as the network manager's replay hook while it lives.
class RunSession : public Game::Net::INetReplay {
public:
    // Recording: `recording` holds the run's options; the rest is filled as it goes.
    static RunSession Record(RunRecording recording, std::string path);
    static RunSession Replay(RunRecording recording);
    ~RunSession() override;
    RunSession(RunSession&& other) noexcept;
    RunSession& operator=(RunSession&&) = delete;

    bool replayingRun() const { return _replay; }
    const RunRecording& recording() const { return _recording; }

    // Before the boot (frame 0), before and after each frame (counted from 1).
    void Start();
    void BeforeFrame(Engine::Player& player, long long frame);
    // Replaying: false once the run diverged (logged with the frame and the object).
    bool AfterFrame(long long frame);
    // Writes the recording, or checks that the replay ended where the recording did. Returns the exit code:
    // `code`, or 4 for a replay that diverged.
    int Finish(long long frames, int code);

    void Received(const Game::Events::NetDataEvent& evt) override;
    void Received(const Game::Events::NetStatusEvent& evt) override;
    void Sent(std::int16_t cmd, std::span<const std::uint8_t> bytes) override;
    bool replaying() const override { return _replay; }
    bool connected() const override { return _connected; }
    void Deliver(Game::Net::TcpGameClient& client) override;

private:
    RunSession(RunRecording recording, std::string path, bool replay);
    bool Diverged(long long frame, const std::string& why);

    RunRecording _recording;
    std::string _path;
    bool _replay = false;
    bool _installed = false;
    bool _diverged = false;
    bool _connected = false;
    long long _frame = 0;
    std::int64_t _clock = 0;
    std::size_t _clockAt = 0, _deltaAt = 0, _connectedAt = 0, _eventAt = 0, _poseAt = 0, _sentAt = 0;
    std::vector<RunRecording::Pose> _scratch;
};
