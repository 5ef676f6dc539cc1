#pragma once

#include "engine/loop/MainThreadQueue.h"
#include "engine/loop/Scheduler.h"
#include "engine/scene/World.h"

#include <chrono>
#include <memory>
#include <vector>

namespace Engine {

class Component;
class Object;
class Scene;

// A service the player steps with the frame (physics, audio, web requests).
class IPlayerService {
public:
    virtual ~IPlayerService() = default;
    // Inside each fixed step, after FixedUpdate: the physics step and its contact events.
    virtual void FixedStep(float /*fixedDeltaTime*/) {}
    // Once a frame after the fixed steps, before input sampling.
    virtual void FrameStart() {}
    // Once a frame after LateUpdate.
    virtual void FrameEnd() {}
};

struct PlayerOptions {
    // Deterministic: every frame lasts frameDelta seconds. Real-time: frames last as long as they take.
    bool deterministic = true;
    float frameDelta = 1.0f / 60.0f;
    float fixedDelta = 0.02f;
    // Real-time mode: frames per second to keep to (sleeping the rest); 0 runs unthrottled.
    int targetFrameRate = 0;
};

struct RunLimit {
    int frames = -1;     // stop after this many frames; negative: no limit
    double seconds = -1; // stop once this much unscaled time has passed; negative: no limit
};

// Runs frames. One frame: the pending Start calls; as many fixed steps as the accumulated scaled time allows
// (FixedUpdate, services' physics step, resume of fixed-step waits); input sampling; main-thread work;
// Starts of components enabled since; Update; resume of frame waits; LateUpdate; end-of-frame waits;
// pending destroys. The scene side (scenes, hook lists, start and destroy queues) is the player's World.
// Only one player is current at a time; scene operations go to the current one.
class Player {
public:
    // The most fixed steps one frame runs, whatever maximumDeltaTime over fixedDeltaTime allows: a script
    // that sets a huge maximum and a tiny step gets a slow frame, not one that never ends.
    static constexpr int kMaxFixedStepsPerFrame = 10000;

    // Throws std::invalid_argument for options it cannot run with, and std::logic_error while another
    // player runs; a rejected player leaves no trace.
    explicit Player(PlayerOptions options = {});
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    static Player* Current() { return s_current; }

    // Not from inside a frame (a hook): throws std::logic_error.
    void RunFrame();
    // Deterministic mode: the next frame lasts `seconds` instead of frameDelta (a replayed real-time frame).
    void SetNextFrameDelta(float seconds) { _nextDelta = seconds; }
    void RunFrames(int count);
    // Runs until the application quits or the limit is reached; returns the exit code.
    int Run(RunLimit limit);
    bool quitRequested() const;

    // Application notifications, delivered to the components that have the hook.
    void RaisePause(bool paused);
    void RaiseFocus(bool focused);
    // Delivers OnApplicationQuit once.
    void RaiseQuit();

    // Services may be added and removed at any time, from inside a phase too: one added during a phase is
    // first stepped at the next one; one removed is not stepped again.
    void AddService(IPlayerService* service);
    void RemoveService(IPlayerService* service);

    Scheduler& scheduler() { return _scheduler; }
    World& world() { return *_world; }
    MainThreadQueue& mainThread() { return *_mainThread; }
    // For workers: the queue stays valid after the player is gone (it is closed then, and drops work).
    const std::shared_ptr<MainThreadQueue>& mainThreadQueue() const { return _mainThread; }
    const PlayerOptions& options() const { return _options; }

    Scene& activeScene() { return _world->activeScene(); }
    Scene& persistentScene() { return _world->persistentScene(); }
    Scene& NewActiveScene(std::string name) { return _world->NewActiveScene(std::move(name)); }

private:
    template <class Step> void StepServices(Step step);

    static inline Player* s_current = nullptr;
    PlayerOptions _options;
    std::unique_ptr<World> _world;
    Scheduler _scheduler;
    std::shared_ptr<MainThreadQueue> _mainThread;
    std::vector<IPlayerService*> _services;
    bool _servicesDirty = false;
    bool _inFrame = false;
    float _nextDelta = 0.0f;
    double _frameTime = 0.0; // game time in double, so long runs keep their fixed-step cadence
    double _fixedTime = 0.0;
    bool _quitDelivered = false;
    std::chrono::steady_clock::time_point _startTime, _lastFrame;
};

} // namespace Engine
