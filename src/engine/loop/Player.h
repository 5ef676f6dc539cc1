#pragma once

#include "engine/core/Ref.h"
#include "engine/loop/MainThreadQueue.h"
#include "engine/loop/Scheduler.h"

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
// Update; resume of frame waits; LateUpdate; end-of-frame waits; pending destroys.
// Only one player is current at a time; scene operations go to the current one.
class Player {
public:
    explicit Player(PlayerOptions options = {});
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    static Player* Current() { return s_current; }

    void RunFrame();
    void RunFrames(int count);
    // Runs until the application quits or the limit is reached; returns the exit code.
    int Run(RunLimit limit);
    bool quitRequested() const;

    // Application notifications, delivered to the components that have the hook.
    void RaisePause(bool paused);
    void RaiseFocus(bool focused);
    // Delivers OnApplicationQuit once.
    void RaiseQuit();

    void AddService(IPlayerService* service);
    void RemoveService(IPlayerService* service);

    Scheduler& scheduler() { return _scheduler; }
    MainThreadQueue& mainThread() { return _mainThread; }
    const PlayerOptions& options() const { return _options; }

    Scene& activeScene() { return *_active; }
    Scene& persistentScene() { return *_persistent; }
    Scene& NewActiveScene(std::string name);

    void QueueDestroy(Object* object, float delay);

    // Hook lists, kept in step by the components.
    void OnComponentLive(Component* component);
    void OnComponentDead(Component* component);
    void QueueStart(Component* component);

private:
    enum Phase { PhaseFixed = 0, PhaseFrame = 1, PhaseLate = 2 };
    struct Delayed {
        Ref<Object> object;
        double at;
    };
    void RunStarts();
    void RunPhase(Phase phase);
    void Compact(Phase phase);
    void DestroyPending();
    template <class F> void ForEachLiveComponent(std::uint32_t hook, F&& f);

    static inline Player* s_current = nullptr;
    PlayerOptions _options;
    std::unique_ptr<Scene> _active, _persistent;
    Scheduler _scheduler;
    MainThreadQueue _mainThread;
    std::vector<IPlayerService*> _services;
    std::vector<Component*> _lists[3];
    bool _dirty[3] = {false, false, false};
    std::vector<Ref<Component>> _pendingStart, _startScratch;
    std::vector<Ref<Object>> _pendingDestroy, _destroyScratch;
    std::vector<Delayed> _delayed;
    double _frameTime = 0.0; // game time in double, so long runs keep their fixed-step cadence
    double _fixedTime = 0.0;
    bool _quitDelivered = false;
    std::chrono::steady_clock::time_point _startTime, _lastFrame;
};

} // namespace Engine
