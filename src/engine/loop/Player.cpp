/*
 * Turns measured or given time into game frames. Each frame sets the shared Time fields, runs the
 * fixed steps that are due, then drives input, queued work, component hooks, services and
 * coroutines in a set order. Two game clocks carry over between frames, and the fixed-step clock
 * chases the frame clock in whole steps. Construction resets global time, input and quit state,
 * which is why only one player may be current.
 */
#include "engine/loop/Player.h"

#include "engine/app/Application.h"
#include "engine/app/PlayerPrefs.h"
#include "engine/core/Debug.h"
#include "engine/core/MainThread.h"
#include "engine/core/StepProfile.h"
#include "engine/input/Input.h"
#include "engine/input/InputFeed.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/HookCall.h"
#include "engine/scene/Scene.h"
#include "engine/scene/World.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace Engine {

namespace {

// Lets an input feed raise the application notifications.
class FeedEvents final : public IApplicationEvents {
public:
    explicit FeedEvents(Player& player) : _player(player) {}
    void OnPause(bool paused) override { _player.RaisePause(paused); }
    void OnFocus(bool focused) override { _player.RaiseFocus(focused); }
    void OnQuitRequested(int exitCode) override { Application::Quit(exitCode); }

private:
    Player& _player;
};

} // namespace

Player::Player(PlayerOptions options) : _options(options) {
    // Everything that can refuse comes before the player becomes current.
    if (!(options.frameDelta > 0.0f) || !std::isfinite(options.frameDelta))
        throw std::invalid_argument("Player: frameDelta must be a positive number of seconds");
    // The negated comparison refuses NaN along with zero and negatives; isfinite refuses infinity.
    if (!(options.fixedDelta > 0.0f) || !std::isfinite(options.fixedDelta))
        throw std::invalid_argument("Player: fixedDelta must be a positive number of seconds");
    if (options.targetFrameRate < 0)
        throw std::invalid_argument("Player: targetFrameRate must not be negative");
    if (s_current) throw std::logic_error("Player: another player is already running");
    MainThread::Claim();
    Time::Reset();
    Time::SetFixedDeltaTime(options.fixedDelta);
    Input::Reset();
    Application::ClearQuit();
    _world = std::make_unique<World>(&Time::timeAsDouble);
    _mainThread = std::make_shared<MainThreadQueue>();
    _startTime = _lastFrame = std::chrono::steady_clock::now();
    // Set last: if building the world or the queue throws, the destructor does not run, and
    // s_current would be left pointing at a dead player.
    s_current = this;
}

Player::~Player() {
    // Objects go while the player is still current, so their hooks and coroutines can unwind.
    _world->Shutdown();
    // What the run changed in the preferences outlives it.
    try {
        PlayerPrefs::Save();
    } catch (const std::exception& e) {
        // Logged rather than passed on, because an exception leaving a destructor ends the
        // program.
        Debug::LogException(e, "PlayerPrefs");
    }
    _mainThread->Close();
    _world.reset();
    s_current = nullptr;
}

bool Player::quitRequested() const {
    return Application::quitRequested();
}

// Null and repeated services are ignored, so none is stepped twice in one walk. The player does
// not own them: remove a service before destroying it.
void Player::AddService(IPlayerService* service) {
    if (service && std::find(_services.begin(), _services.end(), service) == _services.end())
        _services.push_back(service);
}

void Player::RemoveService(IPlayerService* service) {
    // Nulled rather than erased, so a walk in progress neither skips nor repeats one.
    auto it = std::find(_services.begin(), _services.end(), service);
    if (it == _services.end()) return;
    *it = nullptr;
    _servicesDirty = true;
}

template <class Step> void Player::StepServices(Step step) {
    // The count is fixed before the walk, so a service added by a step waits for the next walk.
    // Indexing stays valid if that addition reallocates the vector.
    const std::size_t count = _services.size();
    for (std::size_t i = 0; i < count; ++i)
        if (IPlayerService* s = _services[i]) step(*s);
    // The holes left by RemoveService are closed only here, once no index into the list is in use.
    if (_servicesDirty) {
        std::erase(_services, nullptr);
        _servicesDirty = false;
    }
}

void Player::RunFrame() {
    ENGINE_ASSERT_MAIN_THREAD();
    if (_inFrame) throw std::logic_error("Player::RunFrame: called from inside a frame");
    // A guard object clears the flag even when the frame throws; otherwise each later RunFrame
    // would be refused.
    struct InFrame {
        bool& flag;
        explicit InFrame(bool& f) : flag(f) { flag = true; }
        ~InFrame() { flag = false; }
    } inFrame(_inFrame);
    float dt;
    // A deterministic frame never reads the clock: its length is given.
    const auto now = _options.deterministic ? _lastFrame : std::chrono::steady_clock::now();
    if (_options.deterministic) {
        // The override serves one frame and is then zeroed; a value that is not above zero falls
        // back to frameDelta.
        dt = _nextDelta > 0.0f ? _nextDelta : _options.frameDelta;
        _nextDelta = 0.0f;
        Time::s_realtime += dt;
    } else {
        // With no earlier frame to measure from, the first one uses frameDelta, so setup time
        // since construction does not count as game time.
        dt = Time::s_frameCount == 0 ? _options.frameDelta
                                     : std::chrono::duration<float>(now - _lastFrame).count();
        Time::s_realtime = std::chrono::duration<double>(now - _startTime).count();
    }
    _lastFrame = now;

    // Only game time is capped: a slow frame's unscaled delta says how long it really took.
    float scaled = std::min(dt, Time::s_maximumDeltaTime) * Time::s_timeScale;
    // For a 0.5 s frame with a 0.1 s maximum and a time scale of 2, dt stays 0.5 and scaled is
    // 0.2.
    Time::s_unscaledDeltaTime = dt;
    Time::s_frameDeltaTime = scaled;
    Time::s_deltaTime = scaled;
    _frameTime += scaled;
    Time::s_time = static_cast<float>(_frameTime);
    Time::s_timeD = _frameTime;
    Time::s_unscaledTime += dt;
    ++Time::s_frameCount;

    _world->RunStarts();

    // Fixed steps catch up with the frame's game time, at most maximumDeltaTime's worth a frame; a larger
    // backlog (a high time scale) is dropped rather than letting physics fall ever further behind.
    const double fixed = Time::s_fixedDeltaTime;
    // Counted in double: a long maximum over a short step is past any int, and past any frame that ends.
    const int maxSteps = static_cast<int>(
        std::clamp(std::floor(Time::s_maximumDeltaTime / fixed + 1e-6), 1.0, double(kMaxFixedStepsPerFrame)));
    // With a 0.02 s step, the frame clock at 0.05 and the fixed clock at 0, steps run for 0.02 and
    // 0.04, and the remaining 0.01 carries over. The small tolerance keeps rounding from delaying
    // a step that is due.
    for (int step = 0; _fixedTime + fixed <= _frameTime + 1e-7; ++step) {
        if (step == maxSteps) {
            // Skips whole steps only, so the remainder and the step cadence survive. From 0.1 with
            // the frame clock at 0.27 and a 0.02 s step, eight steps are skipped and the fixed
            // clock lands on 0.26.
            _fixedTime += std::floor((_frameTime + 1e-7 - _fixedTime) / fixed) * fixed;
            break;
        }
        _fixedTime += fixed;
        // During the step, the ordinary time and delta fields carry the fixed values, so hooks
        // need no separate path. They are set back to the frame's values after the loop.
        Time::s_inFixedStep = true;
        Time::s_deltaTime = Time::s_fixedDeltaTime;
        Time::s_fixedTime = static_cast<float>(_fixedTime);
        Time::s_time = Time::s_fixedTime;
        Time::s_timeD = _fixedTime;
        // Read once per step, so a step's start and end are recorded on the same profile.
        StepProfile* profile = StepProfile::current;
        const std::int64_t start = profile ? StepProfile::Now() : 0;
        if (profile) profile->inFixed.store(true, std::memory_order_relaxed);
        _world->RunPhase(HookPhase::FixedUpdate);
        StepServices([](IPlayerService& s) { s.FixedStep(Time::s_fixedDeltaTime); });
        _scheduler.ResumeFixed();
        if (profile) {
            profile->inFixed.store(false, std::memory_order_relaxed);
            profile->fixedNs += StepProfile::Now() - start;
            ++profile->fixedSteps;
        }
    }
    Time::s_inFixedStep = false;
    Time::s_deltaTime = Time::s_frameDeltaTime;
    Time::s_time = static_cast<float>(_frameTime);
    Time::s_timeD = _frameTime;

    StepServices([](IPlayerService& s) { s.FrameStart(); });
    FeedEvents events(*this);
    Input::Sample(Time::s_frameCount, &events);
    _mainThread->Drain();
    _world->RunStarts();
    _world->RunPhase(HookPhase::Update);
    _scheduler.ResumeFrame(Time::s_timeD, Time::s_realtime);
    _world->RunPhase(HookPhase::LateUpdate);
    StepServices([](IPlayerService& s) { s.FrameEnd(); });
    _scheduler.ResumeEndOfFrame();
    _world->DestroyPending();

    int fps = Application::targetFrameRate() > 0 ? Application::targetFrameRate() : _options.targetFrameRate;
    if (!_options.deterministic && fps > 0) {
        // Measured from the start of the frame, so only the unused part is slept: at 50 frames per
        // second, 12 ms of work leaves 8 ms. An overrun frame does not sleep.
        auto frameEnd = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(1.0 / fps));
        std::this_thread::sleep_until(frameEnd);
    }
}

void Player::RunFrames(int count) {
    for (int i = 0; i < count; ++i)
        RunFrame();
}

int Player::Run(RunLimit limit) {
    int frames = 0;
    // Quit is tested only between frames, so a frame that requests it still runs to its end.
    // OnApplicationQuit is raised even if no frame ran.
    while (!quitRequested()) {
        if (limit.frames >= 0 && frames >= limit.frames) break;
        // Compared with the player's total unscaled time, whereas the frame limit counts this call
        // alone. The slack absorbs summed rounding: 0.9999995 already meets a limit of 1.
        if (limit.seconds >= 0 && Time::s_unscaledTime >= limit.seconds - 1e-6) break;
        RunFrame();
        ++frames;
    }
    RaiseQuit();
    return Application::exitCode();
}

void Player::RaisePause(bool paused) {
    Application::SetPaused(paused);
    _world->ForEachEnabled(HookApplicationPause, [paused](Component& c) {
        detail::CallHook(c, "OnApplicationPause", [&] { c.OnApplicationPause(paused); });
    });
}

void Player::RaiseFocus(bool focused) {
    Application::SetFocused(focused);
    _world->ForEachEnabled(HookApplicationFocus, [focused](Component& c) {
        detail::CallHook(c, "OnApplicationFocus", [&] { c.OnApplicationFocus(focused); });
    });
}

void Player::RaiseQuit() {
    if (_quitDelivered) return;
    // Set before the hooks run, so a hook that raises quit again does not start a second delivery.
    _quitDelivered = true;
    _world->ForEachEnabled(HookApplicationQuit, [](Component& c) {
        detail::CallHook(c, "OnApplicationQuit", [&] { c.OnApplicationQuit(); });
    });
}

} // namespace Engine
