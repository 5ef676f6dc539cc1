#include "engine/loop/Player.h"

#include "engine/app/Application.h"
#include "engine/core/Debug.h"
#include "engine/core/MainThread.h"
#include "engine/input/Input.h"
#include "engine/input/InputFeed.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/HookCall.h"
#include "engine/scene/Scene.h"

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

constexpr std::uint32_t PHASE_HOOKS[3] = {HookFixedUpdate, HookUpdate, HookLateUpdate};

} // namespace

Player::Player(PlayerOptions options) : _options(options) {
    if (s_current) throw std::logic_error("Player: another player is already running");
    if (!(options.frameDelta > 0.0f)) throw std::invalid_argument("Player: frameDelta must be positive");
    s_current = this;
    MainThread::Claim();
    Time::Reset();
    Time::SetFixedDeltaTime(options.fixedDelta);
    Input::Reset();
    Application::ClearQuit();
    _active = std::make_unique<Scene>("Main");
    _persistent = std::make_unique<Scene>("DontDestroyOnLoad");
    _startTime = _lastFrame = std::chrono::steady_clock::now();
}

Player::~Player() {
    // Objects go while the player is still current, so their hooks and coroutines can unwind.
    _active->Clear();
    _persistent->Clear();
    _active.reset();
    _persistent.reset();
    s_current = nullptr;
}

bool Player::quitRequested() const {
    return Application::quitRequested();
}

Scene& Player::NewActiveScene(std::string name) {
    auto next = std::make_unique<Scene>(std::move(name));
    _active->Clear();
    _active = std::move(next);
    return *_active;
}

void Player::AddService(IPlayerService* service) {
    if (std::find(_services.begin(), _services.end(), service) == _services.end())
        _services.push_back(service);
}

void Player::RemoveService(IPlayerService* service) {
    std::erase(_services, service);
}

void Player::QueueDestroy(Object* object, float delay) {
    if (delay > 0.0f)
        _delayed.push_back({Ref<Object>(object), Time::timeAsDouble() + delay});
    else
        _pendingDestroy.emplace_back(object);
}

void Player::QueueStart(Component* component) {
    _pendingStart.emplace_back(component);
}

void Player::OnComponentLive(Component* c) {
    for (int p = 0; p < 3; ++p) {
        if (!c->type().Has(static_cast<HookBits>(PHASE_HOOKS[p])) || c->_slots[p] >= 0) continue;
        c->_slots[p] = static_cast<int>(_lists[p].size());
        _lists[p].push_back(c);
    }
}

void Player::OnComponentDead(Component* c) {
    for (int p = 0; p < 3; ++p) {
        if (c->_slots[p] < 0) continue;
        _lists[p][static_cast<std::size_t>(c->_slots[p])] = nullptr;
        c->_slots[p] = -1;
        _dirty[p] = true;
    }
}

void Player::Compact(Phase phase) {
    if (!_dirty[phase]) return;
    auto& list = _lists[phase];
    std::size_t out = 0;
    for (Component* c : list) {
        if (!c) continue;
        c->_slots[phase] = static_cast<int>(out);
        list[out++] = c;
    }
    list.resize(out);
    _dirty[phase] = false;
}

void Player::RunStarts() {
    // Starts may add components whose Start runs in the same pass.
    while (!_pendingStart.empty()) {
        _startScratch.clear();
        _startScratch.swap(_pendingStart);
        for (const Ref<Component>& ref : _startScratch) {
            Component* c = ref.get();
            if (!c || c->_started || !c->_live) continue;
            c->_started = true;
            if (c->type().Has(HookStart)) detail::CallHook(*c, "Start", [c] { c->Start(); });
            if (ref && c->_live) OnComponentLive(c);
        }
    }
    _startScratch.clear();
}

namespace {
template <class Call> void RunList(std::vector<Component*>& list, const char* hook, Call call) {
    // Index loop: hooks may append to the list; removed entries are nulled and compacted afterwards.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (Component* c = list[i]) detail::CallHook(*c, hook, [c, &call] { call(c); });
}
} // namespace

void Player::RunPhase(Phase phase) {
    auto& list = _lists[phase];
    switch (phase) {
    case PhaseFixed:
        RunList(list, "FixedUpdate", [](Component* c) { c->FixedUpdate(); });
        break;
    case PhaseFrame:
        RunList(list, "Update", [](Component* c) { c->Update(); });
        break;
    case PhaseLate:
        RunList(list, "LateUpdate", [](Component* c) { c->LateUpdate(); });
        break;
    }
    Compact(phase);
}

void Player::DestroyPending() {
    if (!_delayed.empty()) {
        double now = Time::timeAsDouble();
        for (std::size_t i = 0; i < _delayed.size();) {
            if (_delayed[i].at <= now) {
                _pendingDestroy.push_back(std::move(_delayed[i].object));
                _delayed[i] = std::move(_delayed.back());
                _delayed.pop_back();
            } else {
                ++i;
            }
        }
    }
    while (!_pendingDestroy.empty()) {
        _destroyScratch.clear();
        _destroyScratch.swap(_pendingDestroy);
        for (const Ref<Object>& ref : _destroyScratch) {
            if (!ref) continue;
            try {
                Object::DestroyImmediate(ref.get());
            } catch (const std::exception& e) {
                Debug::LogException(e, "Destroy");
            }
        }
    }
    _destroyScratch.clear();
}

void Player::RunFrame() {
    ENGINE_ASSERT_MAIN_THREAD();
    float dt;
    auto now = std::chrono::steady_clock::now();
    if (_options.deterministic) {
        dt = _options.frameDelta;
        Time::s_realtime += dt;
    } else {
        dt = Time::s_frameCount == 0 ? _options.frameDelta
                                     : std::chrono::duration<float>(now - _lastFrame).count();
        Time::s_realtime = std::chrono::duration<double>(now - _startTime).count();
    }
    _lastFrame = now;
    dt = std::min(dt, Time::s_maximumDeltaTime);

    float scaled = dt * Time::s_timeScale;
    Time::s_unscaledDeltaTime = dt;
    Time::s_frameDeltaTime = scaled;
    Time::s_deltaTime = scaled;
    _frameTime += scaled;
    Time::s_time = static_cast<float>(_frameTime);
    Time::s_timeD = _frameTime;
    Time::s_unscaledTime += dt;
    ++Time::s_frameCount;

    RunStarts();

    // Fixed steps catch up with the frame's game time, at most maximumDeltaTime's worth a frame; a larger
    // backlog (a high time scale) is dropped rather than letting physics fall ever further behind.
    const double fixed = Time::s_fixedDeltaTime;
    const int maxSteps = std::max(1, static_cast<int>(std::ceil(Time::s_maximumDeltaTime / fixed - 1e-6)));
    for (int step = 0; _fixedTime + fixed <= _frameTime + 1e-7; ++step) {
        if (step == maxSteps) {
            _fixedTime += std::floor((_frameTime + 1e-7 - _fixedTime) / fixed) * fixed;
            break;
        }
        _fixedTime += fixed;
        Time::s_inFixedStep = true;
        Time::s_deltaTime = Time::s_fixedDeltaTime;
        Time::s_fixedTime = static_cast<float>(_fixedTime);
        Time::s_time = Time::s_fixedTime;
        Time::s_timeD = _fixedTime;
        RunPhase(PhaseFixed);
        for (IPlayerService* s : _services)
            s->FixedStep(Time::s_fixedDeltaTime);
        _scheduler.ResumeFixed();
    }
    Time::s_inFixedStep = false;
    Time::s_deltaTime = Time::s_frameDeltaTime;
    Time::s_time = static_cast<float>(_frameTime);
    Time::s_timeD = _frameTime;

    for (IPlayerService* s : _services)
        s->FrameStart();
    FeedEvents events(*this);
    Input::Sample(Time::s_frameCount, &events);
    _mainThread.Drain();
    RunStarts();
    RunPhase(PhaseFrame);
    _scheduler.ResumeFrame(Time::s_timeD, Time::s_realtime);
    RunPhase(PhaseLate);
    for (IPlayerService* s : _services)
        s->FrameEnd();
    _scheduler.ResumeEndOfFrame();
    DestroyPending();

    int fps = Application::targetFrameRate() > 0 ? Application::targetFrameRate() : _options.targetFrameRate;
    if (!_options.deterministic && fps > 0) {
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
    while (!quitRequested()) {
        if (limit.frames >= 0 && frames >= limit.frames) break;
        if (limit.seconds >= 0 && Time::s_unscaledTime >= limit.seconds - 1e-6) break;
        RunFrame();
        ++frames;
    }
    RaiseQuit();
    return Application::exitCode();
}

template <class F> void Player::ForEachLiveComponent(std::uint32_t hook, F&& f) {
    std::vector<Ref<Component>> targets;
    std::vector<GameObject*> stack;
    for (Scene* scene : {_active.get(), _persistent.get()}) {
        stack.assign(scene->roots().rbegin(), scene->roots().rend());
        while (!stack.empty()) {
            GameObject* go = stack.back();
            stack.pop_back();
            for (Component* c : go->components())
                if (c->_live && (c->type().hooks & hook)) targets.emplace_back(c);
            const auto& kids = go->transform()->children();
            for (auto it = kids.rbegin(); it != kids.rend(); ++it)
                stack.push_back((*it)->gameObject());
        }
    }
    for (const Ref<Component>& ref : targets)
        if (Component* c = ref.get(); c && c->_live) f(*c);
}

void Player::RaisePause(bool paused) {
    Application::SetPaused(paused);
    ForEachLiveComponent(HookApplicationPause, [paused](Component& c) {
        detail::CallHook(c, "OnApplicationPause", [&] { c.OnApplicationPause(paused); });
    });
}

void Player::RaiseFocus(bool focused) {
    Application::SetFocused(focused);
    ForEachLiveComponent(HookApplicationFocus, [focused](Component& c) {
        detail::CallHook(c, "OnApplicationFocus", [&] { c.OnApplicationFocus(focused); });
    });
}

void Player::RaiseQuit() {
    if (_quitDelivered) return;
    _quitDelivered = true;
    ForEachLiveComponent(HookApplicationQuit, [](Component& c) {
        detail::CallHook(c, "OnApplicationQuit", [&] { c.OnApplicationQuit(); });
    });
}

} // namespace Engine
