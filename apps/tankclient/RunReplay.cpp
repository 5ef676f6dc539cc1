/*
 * Records a run, or replays one and checks that it goes the same way. A session installs itself as
 * the network code's replay hook; recording collects the seed, clock, network traffic and poses,
 * while a replay feeds the inputs back and compares the sent packets and poses it gets. The caller
 * runs Start, then BeforeFrame and AfterFrame around each frame, then Finish, and network calls in
 * between belong to the frame BeforeFrame set. Every recorded list is read through its own cursor,
 * which only moves forward.
 */
#include "RunReplay.h"

#include "engine/core/Debug.h"
#include "engine/core/Random.h"
#include "engine/loop/Player.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"
#include "net/NetDataEvent.h"
#include "net/NetManager.h"
#include "net/NetStatusEvent.h"
#include "net/ObjectPool.h"
#include "net/TcpGameClient.h"
#include "shell/Managers.h"
#include "util/GameUtil.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

std::uint32_t Bits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Every active object of the persistent and the active scene, depth first in hierarchy order.
void CollectPoses(Engine::GameObject& object, long long frame, std::vector<RunRecording::Pose>& out) {
    // An inactive object drops out together with its whole subtree.
    if (!object.activeInHierarchy()) return;
    const Engine::Transform& t = *object.transform();
    const Engine::Vector3 p = t.position();
    const Engine::Quaternion q = t.rotation();
    // Bits and not decimal values, so the comparison is exact: 0.0 gives `0` and -0.0 gives
    // `80000000`, which count as different poses.
    out.push_back({frame, object.name(),
                   fmt::format("{:x} {:x} {:x} {:x} {:x} {:x} {:x}", Bits(p.x), Bits(p.y), Bits(p.z),
                               Bits(q.x), Bits(q.y), Bits(q.z), Bits(q.w))});
    for (int i = 0; i < t.childCount(); ++i)
        CollectPoses(*t.GetChild(i)->gameObject(), frame, out);
}

// Replaces what `out` held. The order, persistent scene first, is part of the recording, because
// AfterFrame pairs objects by position.
void CollectPoses(Engine::Player& player, long long frame, std::vector<RunRecording::Pose>& out) {
    out.clear();
    std::vector<Engine::GameObject*> roots;
    for (Engine::Scene* scene : {&player.persistentScene(), &player.activeScene()}) {
        scene->GetRootGameObjects(roots);
        for (Engine::GameObject* root : roots)
            CollectPoses(*root, frame, out);
        // When both names refer to one scene, a second pass would list each of its objects twice.
        if (&player.persistentScene() == &player.activeScene()) break;
    }
}

// "position (x, y, z) rotation (x, y, z, w)" from a pose's float bits.
std::string ShowPose(const std::string& pose) {
    std::istringstream words(pose);
    float v[7] = {};
    for (float& f : v) {
        std::uint32_t bits = 0;
        words >> std::hex >> bits;
        std::memcpy(&f, &bits, sizeof f);
    }
    return fmt::format("position ({}, {}, {}) rotation ({}, {}, {}, {})", v[0], v[1], v[2], v[3], v[4], v[5],
                       v[6]);
}

// The clock the scripts read this frame: sampled once when recording, so that a replay can give it back.
std::int64_t SampleClock() {
    // Lifts the previous frame's freeze first, or GetTime would hand back the old sample. Freezing
    // the new value then makes all reads within the frame agree with the one that is recorded.
    Game::GameUtil::FreezeTime(0);
    const std::int64_t now = Game::GameUtil::GetTime();
    Game::GameUtil::FreezeTime(now);
    return now;
}

// Not owned. BeforeFrame sets it for AfterFrame, which has no player argument and skips the poses
// while it is null; Finish clears it.
Engine::Player* s_player = nullptr;

} // namespace

// The hook is a single pointer, so a second session is refused before it can replace the first.
// `_installed` marks the object that has to take the hook down again.
RunSession::RunSession(RunRecording recording, std::string path, bool replay)
    : _recording(std::move(recording)), _path(std::move(path)), _replay(replay) {
    if (Game::Net::NetReplay()) throw std::logic_error("RunSession: another session is installed");
    Game::Net::SetNetReplay(this);
    _installed = true;
}

RunSession RunSession::Record(RunRecording recording, std::string path) {
    // Refused before the run, not after it.
    if (!std::ofstream(path, std::ios::binary | std::ios::trunc))
        throw std::runtime_error(fmt::format("recording {}: cannot be written", path));
    return RunSession(std::move(recording), std::move(path), false);
}

RunSession RunSession::Replay(RunRecording recording) {
    return RunSession(std::move(recording), {}, true);
}

// The hook holds a session's address, so a move has to point it at the new object; the exchange
// keeps the old one's destructor from removing it. The frame number and cursors are not carried
// over, so a session may be moved only before Start.
RunSession::RunSession(RunSession&& other) noexcept
    : _recording(std::move(other._recording)), _path(std::move(other._path)), _replay(other._replay),
      _installed(std::exchange(other._installed, false)) {
    if (_installed) Game::Net::SetNetReplay(this);
}

RunSession::~RunSession() {
    if (!_installed) return;
    Game::Net::SetNetReplay(nullptr);
    Game::GameUtil::FreezeTime(0);
}

// Has to run before the boot draws random numbers or reads the clock, since both must begin from
// the same state in the recording and in the replay.
void RunSession::Start() {
    _frame = 0;
    if (!_replay) {
        const Engine::Random::State seed = Engine::Random::state();
        _recording.seed[0] = seed.s0, _recording.seed[1] = seed.s1;
        _recording.seed[2] = seed.s2, _recording.seed[3] = seed.s3;
        _clock = SampleClock();
        // Stored unconditionally as the starting value, because BeforeFrame records only changes.
        _recording.clocks.push_back({0, _clock});
        return;
    }
    const std::uint32_t* s = _recording.seed;
    Engine::Random::SetState({s[0], s[1], s[2], s[3]});
    for (; _clockAt < _recording.clocks.size() && _recording.clocks[_clockAt].frame == 0; ++_clockAt)
        _clock = _recording.clocks[_clockAt].value;
    Game::GameUtil::FreezeTime(_clock);
}

void RunSession::BeforeFrame(Engine::Player& player, long long frame) {
    _frame = frame;
    s_player = &player;
    if (!_replay) {
        const std::int64_t now = SampleClock();
        // With 1000 at the start and samples of 1000, 1000 and 1016 in frames 1 to 3, only frame 3
        // gets an entry, and a replay holds 1000 until then.
        if (now != _clock) _recording.clocks.push_back({frame, now});
        _clock = now;
        return;
    }
    const auto& clocks = _recording.clocks;
    for (; _clockAt < clocks.size() && clocks[_clockAt].frame <= frame; ++_clockAt)
        _clock = clocks[_clockAt].value;
    Game::GameUtil::FreezeTime(_clock);
    const auto& deltas = _recording.frameDeltas;
    for (; _deltaAt < deltas.size() && deltas[_deltaAt].frame <= frame; ++_deltaAt) {
        // A length belongs to its own frame alone, so an older entry is passed over and not
        // applied late, unlike the clock, which keeps its last value.
        if (deltas[_deltaAt].frame != frame) continue;
        float dt = 0;
        const auto bits = static_cast<std::uint32_t>(deltas[_deltaAt].value);
        std::memcpy(&dt, &bits, sizeof dt);
        player.SetNextFrameDelta(dt);
    }
}

// Returns false once a replay has diverged, on frames without a pose check too, so that a mismatch
// found in Sent also reaches the caller.
bool RunSession::AfterFrame(long long frame) {
    if (!_replay) {
        if (_recording.options.realtime)
            _recording.frameDeltas.push_back({frame, Bits(Engine::Time::unscaledDeltaTime())});
        Game::NetManager* net = Game::Managers::NetManager.get();
        const bool connectedNow = net && net->IsConnected();
        if (connectedNow != _connected) _recording.connected.push_back({frame, connectedNow ? 1 : 0});
        _connected = connectedNow;
    } else {
        const auto& states = _recording.connected;
        // Applied after the frame, the same point at which the recording sampled the state.
        for (; _connectedAt < states.size() && states[_connectedAt].frame <= frame; ++_connectedAt)
            _connected = states[_connectedAt].value != 0;
    }
    const int every = _recording.digestEvery;
    // With an interval of 10, frames 10, 20 and 30 are checked; 0 turns the check off and has to
    // be tested before the modulo, which would divide by zero.
    if (every <= 0 || frame % every != 0 || !s_player) return !_diverged;
    CollectPoses(*s_player, frame, _scratch);
    if (!_replay) {
        _recording.poses.insert(_recording.poses.end(), _scratch.begin(), _scratch.end());
        return true;
    }
    const auto& recorded = _recording.poses;
    while (_poseAt < recorded.size() && recorded[_poseAt].frame < frame)
        ++_poseAt;
    // Objects are paired by position and the first difference ends the check, since one missing
    // object shifts all that follow. Recorded A, B, C against a live A, C reports 'C' where the
    // recording has 'B'; a live A, B reports 'C' as missing.
    std::size_t i = 0;
    for (; _poseAt < recorded.size() && recorded[_poseAt].frame == frame; ++_poseAt, ++i) {
        const RunRecording::Pose& want = recorded[_poseAt];
        if (i >= _scratch.size())
            return Diverged(frame, fmt::format("object '{}' is missing (recorded at {})", want.name,
                                               ShowPose(want.pose)));
        const RunRecording::Pose& got = _scratch[i];
        if (got.name != want.name)
            return Diverged(frame,
                            fmt::format("object '{}' where the recording has '{}'", got.name, want.name));
        if (got.pose != want.pose)
            return Diverged(frame, fmt::format("object '{}' at {}, recorded at {}", got.name,
                                               ShowPose(got.pose), ShowPose(want.pose)));
    }
    if (i < _scratch.size())
        return Diverged(frame, fmt::format("object '{}' at {} is not in the recording", _scratch[i].name,
                                           ShowPose(_scratch[i].pose)));
    return !_diverged;
}

// Logs and latches the divergence; the false it returns lets AfterFrame pass it straight on.
bool RunSession::Diverged(long long frame, const std::string& why) {
    _diverged = true;
    Engine::Debug::LogError(fmt::format("tankclient: replay diverged at frame {}: {}", frame, why));
    return false;
}

int RunSession::Finish(long long frames, int code) {
    s_player = nullptr;
    if (!_replay) {
        // Set before Write, which emits entries only up to this frame.
        _recording.frames = frames;
        _recording.exitCode = code;
        _recording.Write(_path);
        Engine::Debug::Log(fmt::format("tankclient: recorded {} frames to {}", frames, _path));
        return code;
    }
    // The divergence was logged where it was found; the checks below would mostly repeat its
    // consequences. Otherwise the first of unsent packets, frame count and exit code that differs
    // is reported, and 4 replaces the run's own code.
    if (_diverged) return 4;
    const auto& sends = _recording.sends;
    if (_sentAt < sends.size())
        Diverged(frames, fmt::format("the recording has {} more sent packets, the next cmd {} in frame {}",
                                     sends.size() - _sentAt, sends[_sentAt].cmd, sends[_sentAt].frame));
    else if (frames != _recording.frames)
        Diverged(frames, fmt::format("the run ended after {} frames, the recording after {}", frames,
                                     _recording.frames));
    else if (code != _recording.exitCode)
        Diverged(frames, fmt::format("exit code {}, recorded {}", code, _recording.exitCode));
    else
        Engine::Debug::Log(fmt::format("tankclient: replayed {} frames, no divergence", frames));
    return _diverged ? 4 : code;
}

// Does nothing in a replay, where the events come out of the recording through Deliver.
void RunSession::Received(const Game::Events::NetDataEvent& evt) {
    if (!_replay) _recording.events.push_back({_frame, false, 0, evt.cmd(), evt.stamp(), evt.data()});
}

void RunSession::Received(const Game::Events::NetStatusEvent& evt) {
    if (!_replay) _recording.events.push_back({_frame, true, evt.type, 0, 0, std::nullopt});
}

void RunSession::Sent(std::int16_t cmd, std::span<const std::uint8_t> bytes) {
    if (!_replay) {
        _recording.sends.push_back(
            {_frame, false, 0, cmd, 0, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
        return;
    }
    if (_diverged) return;
    const auto& sends = _recording.sends;
    if (_sentAt >= sends.size()) {
        Diverged(_frame, fmt::format("sent cmd {} ({} bytes), the recording has no more sent packets", cmd,
                                     bytes.size()));
        return;
    }
    // The frame counts as well as the content: the same packet sent one frame later is a
    // divergence.
    const RunRecording::NetEvent& want = sends[_sentAt++];
    if (want.frame != _frame || want.cmd != cmd || !std::ranges::equal(*want.body, bytes))
        Diverged(_frame,
                 fmt::format("sent cmd {} ({} bytes), the recording has cmd {} ({} bytes) in frame {}", cmd,
                             bytes.size(), want.cmd, want.body->size(), want.frame));
}

// Queues the recorded events on the client in their original order. Taking frames up to the
// current one, not just equal to it, means events from a frame in which this was not called still
// go out at the next call.
void RunSession::Deliver(Game::Net::TcpGameClient& client) {
    const auto& events = _recording.events;
    for (; _eventAt < events.size() && events[_eventAt].frame <= _frame; ++_eventAt) {
        const RunRecording::NetEvent& e = events[_eventAt];
        if (e.status) {
            std::shared_ptr<Game::Events::NetStatusEvent> evt =
                Game::Net::ObjectPool::GetInstance<Game::Events::NetStatusEvent>();
            // Filled in before the enqueue, which moves the pointer away.
            evt->Init(e.type);
            client.EnqueueEvent(std::move(evt));
        } else {
            client.EnqueueEvent(e.cmd, e.stamp, e.body);
        }
    }
}
