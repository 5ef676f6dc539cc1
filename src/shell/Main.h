#pragma once

#include "engine/app/PushService.h"
#include "engine/audio/AudioListener.h"
#include "engine/core/Ref.h"
#include "engine/loop/Coroutine.h"
#include "engine/scene/Behaviour.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>

namespace Engine {
class MainThreadQueue;
}

namespace Game {

class StartupServices;

// How far the boot has come.
enum class BootStage { None, WaitingForPush, Update, Main };
std::string_view BootStageName(BootStage stage);

// The component through which the engine enters the game: it sits on the start scene's root object and
// forwards ticks, the Escape key, application and push events to the callbacks registered in Managers.
class Main : public Engine::Behaviour {
public:
    Main();
    ~Main() override;

    // Found on this object when the component starts; may be absent.
    Engine::Ref<Engine::AudioListener> AudioListener;
    // True once the push service's dependency test has finished, whatever its outcome. Its continuation
    // writes it last (release), so whoever reads it true (acquire) sees what the continuation wrote.
    bool PushTestDone() const;

    // The start-up runs in Start only once these are installed (the player installs them; tools and tests
    // that only want the frame loop leave them out).
    static void SetStartupServices(std::shared_ptr<StartupServices> services);
    static BootStage stage() { return s_stage; }
    // A fixed scene object was missing or a start-up step raised: the boot went no further.
    static bool bootFailed() { return s_bootFailed; }

    // Start-up stages; normally called by the boot wait and by the updater scripts. StartUpdate restarts
    // the VM: called from a script, it runs at the end of the frame, once that script has returned.
    void StartUpdate();
    void StartMain();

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
    // Shared with the dependency test's continuation, which may outlive this component.
    struct PushCheck {
        std::atomic<bool> done{false};
        std::atomic<int> tokenSubscription{0}, messageSubscription{0};
    };
    void RunOnMainThread(std::function<void(Main&)> work);
    static void Post(const std::weak_ptr<Token>& weak, std::function<void(Main&)> work);
    bool StartUp();
    void RunStart(std::string_view module);
    void CheckPushDependency();
    Engine::Coroutine WaitPushDependency();
    // A boot step deferred out of the script that asked for it.
    Engine::Coroutine AtEndOfFrame(void (Main::*step)());
    // The main stage proper, once the audio manager is in place.
    void EnterMain();
    static void StartPushMessaging(const std::weak_ptr<Token>& weak, PushCheck& check);

    std::shared_ptr<Token> _token;
    std::shared_ptr<PushCheck> _push = std::make_shared<PushCheck>();
    static inline std::shared_ptr<StartupServices> s_services;
    static inline BootStage s_stage = BootStage::None;
    static inline bool s_bootFailed = false;
};

} // namespace Game
