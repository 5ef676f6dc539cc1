#pragma once

#include "engine/app/PushService.h"
#include "engine/audio/AudioListener.h"
#include "engine/core/Ref.h"
#include "engine/loop/Coroutine.h"
#include "engine/scene/Behaviour.h"

#include <atomic>
#include <functional>
#include <memory>

namespace Engine {
class MainThreadQueue;
}

namespace Game {

// The component through which the engine enters the game: it sits on the start scene's root object and
// forwards ticks, the Escape key, application and push events to the callbacks registered in Managers.
class Main : public Engine::Behaviour {
public:
    Main();
    ~Main() override;

    // Found on this object when the component starts; may be absent.
    Engine::Ref<Engine::AudioListener> AudioListener;
    // Set once the push service's dependency test has finished; written by its continuation's thread.
    std::atomic<bool> PushTestDone{false};

    // 1 / unscaled frame time, rounded up; 0 before the first frame has a duration.
    int FPS() const;
    void EnableAudioListener();
    void DisableAudioListener();
    // Waits on `to_yield` (the next frame by default, a timed wait, an operation or a nested enumerator),
    // then calls `callback` once.
    void YieldAndCallback(Engine::YieldInstruction to_yield, std::function<void()> callback);

    // Push-service handlers; safe on any thread: the work runs on the main thread.
    void OnTokenReceived(Engine::PushService* sender,
                         const Engine::PushService::TokenReceivedEventArgs& token);
    void OnMessageReceived(Engine::PushService* sender,
                           const Engine::PushService::MessageReceivedEventArgs& e);

    void Awake() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void OnApplicationPause(bool pauseStatus) override;
    void OnApplicationFocus(bool hasFocus) override;
    void OnApplicationQuit() override;

private:
    // Lets work posted from other threads find this Main only while it lives.
    struct Token {
        Main* main;
        std::shared_ptr<Engine::MainThreadQueue> queue; // outlives the player, closed when it stops
    };
    void RunOnMainThread(std::function<void(Main&)> work);

    std::shared_ptr<Token> _token;
};

} // namespace Game
