/*
 * Boots the game through two script stages and passes frame, application and push events on to the
 * script callbacks. Start prepares the scene objects, begins the push test and waits for it in a
 * coroutine; StartUpdate then runs the "Update" module, and StartMain loads the audio manager and
 * goes on to "Main". Services, stage and failure flag are static, so SetStartupServices must come
 * before Start. Work from other threads reaches the component through a weakly held token and
 * comes to nothing once the component is gone.
 */
#include "shell/Main.h"

#include "engine/core/Debug.h"
#include "engine/input/Input.h"
#include "engine/loop/Player.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Transform.h"
#include "shell/GlobalData.h"
#include "shell/Managers.h"
#include "shell/ProjectLayers.h"
#include "shell/StartupServices.h"

#include <fmt/format.h>

#include <cmath>
#include <stdexcept>

namespace Game {

namespace {

// Takes both parameters by value so they live in the coroutine's frame; references would dangle
// once YieldAndCallback has returned.
Engine::Coroutine WaitThenCall(Engine::YieldInstruction to_yield, std::function<void()> callback) {
    co_await to_yield;
    callback();
}

} // namespace

std::string_view BootStageName(BootStage stage) {
    switch (stage) {
    case BootStage::None:
        return "none";
    case BootStage::WaitingForPush:
        return "waiting for push";
    case BootStage::Update:
        return "Update";
    case BootStage::Main:
        return "Main";
    }
    // A value with no case above gives an empty view.
    return {};
}

// Made with the component, so push events have somewhere to go even before it wakes.
Main::Main() {
    // Outside a frame loop there is no player and the queue stays null: RunOnMainThread then runs
    // its work directly, while Post drops it.
    Engine::Player* player = Engine::Player::Current();
    _token = std::make_shared<Token>(Token{this, player ? player->mainThreadQueue() : nullptr});
}

Main::~Main() {
    // Work already posted from another thread finds no Main any more.
    _token->main = nullptr;
    // The acquire pairs with the release store in CheckPushDependency, so the subscription ids are
    // visible once this reads true. If the test is still pending, its later work finds the token
    // empty and subscribes nothing.
    if (_push->done.load(std::memory_order_acquire)) {
        Engine::PushService& push = Engine::PushService::Instance();
        if (int id = _push->tokenSubscription.load()) push.Unsubscribe(id);
        if (int id = _push->messageSubscription.load()) push.Unsubscribe(id);
    }
}

// Resets stage and failure flag along with the services, because these statics would otherwise
// carry over from an earlier boot.
void Main::SetStartupServices(std::shared_ptr<StartupServices> services) {
    s_services = std::move(services);
    s_stage = BootStage::None;
    s_bootFailed = false;
}

bool Main::PushTestDone() const {
    return _push->done.load(std::memory_order_acquire);
}

void Main::Awake() {
    // Scripts look layers up by name from the first frame on.
    InstallProjectLayers();
}

void Main::Start() {
    // Looked up before the services test, so the listener can be switched even when no boot takes
    // place.
    AudioListener = GetComponent<Engine::AudioListener>();
    if (!s_services) return;
    if (!StartUp()) {
        s_bootFailed = true;
        return;
    }
    CheckPushDependency();
    Engine::StartCoroutine(*this, WaitPushDependency());
}

bool Main::StartUp() {
    // Every fixed object is looked up before anything is built, so a missing one leaves nothing half made.
    const char* const names[] = {"GameManager", "UIManager", "InputManager", "Pool"};
    Engine::GameObject* found[4] = {};
    for (int i = 0; i < 4; ++i) {
        found[i] = Engine::GameObject::Find(names[i]);
        // Accepts a hit only when its own name is exactly the one asked for.
        if (!found[i] || found[i]->name() != names[i]) {
            Engine::Debug::LogError(fmt::format("Main: the start scene has no object named {}", names[i]));
            return false;
        }
    }
    Engine::Transform* uiRoot = found[1]->transform()->Find("UIRoot");
    // Only a direct child of UIManager counts; a UIRoot deeper in the tree is refused.
    if (!uiRoot || uiRoot->parent() != found[1]->transform()) {
        Engine::Debug::LogError("Main: the start scene's UIManager has no child named UIRoot");
        return false;
    }
    // The indexes follow the names array: 0 GameManager, 1 UIManager, 2 InputManager, 3 Pool. All
    // four are kept across scene loads.
    Engine::GameObject::DontDestroyOnLoad(found[0]);
    s_services->AddManagers(*found[0]);
    GlobalData::UIRoot = dynamic_cast<Engine::RectTransform*>(uiRoot);
    // The boot goes on; only the interface misses its root rectangle then.
    if (!GlobalData::UIRoot)
        Engine::Debug::LogWarning("Main: UIRoot has no rectangle transform, GlobalData.UIRoot stays empty");
    Engine::GameObject::DontDestroyOnLoad(found[1]);
    s_services->TakeInputManager(*found[2]);
    Engine::GameObject::DontDestroyOnLoad(found[2]);
    Engine::GameObject::DontDestroyOnLoad(found[3]);
    return true;
}

void Main::CheckPushDependency() {
    // The answer may come on another thread after Main is gone. It therefore owns the shared check
    // record but holds the token only weakly.
    std::shared_ptr<PushCheck> check = _push;
    std::weak_ptr<Token> weak = _token;
    try {
        Engine::PushService::Instance().CheckDependenciesAsync(
            [check, weak](Engine::PushService::DependencyStatus status) {
                // Taken up on the main thread: the boot sees the result from a frame's hand-over on, not
                // whenever the test's thread happens to finish, so the frame it goes on in does not
                // depend on the machine's load.
                Post(weak, [check, weak, status](Main&) {
                    if (status != Engine::PushService::DependencyStatus::Available) {
                        GlobalData::PushReady = false;
                        Engine::Debug::Log(fmt::format("Could not resolve all push dependencies: {}",
                                                       Engine::DependencyStatusName(status)));
                    } else {
                        StartPushMessaging(weak, *check);
                    }
                    // Stored last, after PushReady and the subscription ids, so whoever sees it
                    // true sees those as well. An unavailable service sets it too, letting the
                    // boot go on without push.
                    check->done.store(true, std::memory_order_release);
                });
            });
    } catch (const std::exception& error) {
        Engine::Debug::LogWarning(fmt::format("Main: push dependency test did not start: {}", error.what()));
        // A test that failed to start counts as done; otherwise WaitPushDependency would poll
        // forever.
        check->done.store(true, std::memory_order_release);
    }
}

// Called from the posted test result, so on the main thread. The ids go into the shared record for
// the destructor to unsubscribe, and the handlers hold the token weakly so that they never keep it
// alive.
void Main::StartPushMessaging(const std::weak_ptr<Token>& weak, PushCheck& check) {
    Engine::PushService& push = Engine::PushService::Instance();
    check.tokenSubscription = push.SubscribeTokenReceived(
        [weak](Engine::PushService* sender, const Engine::PushService::TokenReceivedEventArgs& token) {
            // Copies the event record into the work, which may run after this handler has
            // returned.
            Post(weak, [sender, token](Main& main) { main.OnTokenReceived(sender, token); });
        });
    check.messageSubscription = push.SubscribeMessageReceived(
        [weak](Engine::PushService* sender, const Engine::PushService::MessageReceivedEventArgs& e) {
            Post(weak, [sender, e](Main& main) { main.OnMessageReceived(sender, e); });
        });
    push.SetAnalyticsCollectionEnabled(true);
    GlobalData::PushReady = true;
}

Engine::Coroutine Main::WaitPushDependency() {
    s_stage = BootStage::WaitingForPush;
    Engine::Debug::Log("Main: waiting for push");
    // Polls in steps of 0.2 s: a test done after 0.5 s fails the checks at 0, 0.2 and 0.4 and
    // passes at about 0.6. One already done skips the wait.
    while (!PushTestDone())
        co_await Engine::YieldInstruction::WaitForSeconds(0.2f);
    StartUpdate();
}

void Main::StartUpdate() {
    if (!s_services) throw std::logic_error("Main.StartUpdate: no start-up services are installed");
    if (s_services->ScriptRunning()) {
        // Restarting the VM now would free the state the calling script runs on.
        Engine::Debug::Log("Main: StartUpdate called from a script, runs at the end of the frame");
        Engine::StartCoroutine(*this, AtEndOfFrame(&Main::StartUpdate));
        return;
    }
    s_services->LoadIndexFile(false);
    s_services->StartLuaVM();
    // Set before the module runs, so the stage already reads Update during the script and stays so
    // if it raises.
    s_stage = BootStage::Update;
    Engine::Debug::Log("Main: Update");
    RunStart("Update");
}

// Takes the step as a member pointer so that StartUpdate and EnterMain share it. StartUpdate tests
// ScriptRunning again when it is resumed.
Engine::Coroutine Main::AtEndOfFrame(void (Main::*step)()) {
    co_await Engine::YieldInstruction::WaitForEndOfFrame();
    (this->*step)();
}

void Main::RunStart(std::string_view module) {
    try {
        s_services->RunStart(module, *this);
    } catch (...) {
        // The error is logged where the step was entered from; the boot goes no further.
        s_bootFailed = true;
        throw;
    }
}

void Main::StartMain() {
    if (!s_services) throw std::logic_error("Main.StartMain: no start-up services are installed");
    s_services->LoadIndexFile(true);
    // Loading may outlast the component, so the answer holds the token weakly and gives up when
    // Main is gone.
    std::weak_ptr<Token> weak = _token;
    s_services->LoadAsset("audiomanager", "audiomanager", [weak](Engine::Object* first) {
        std::shared_ptr<Token> alive = weak.lock();
        if (!alive || !alive->main) return;
        Main& main = *alive->main;
        // The cast gives null for a null result as well, so a missing asset and one of the wrong
        // type take the same path.
        auto* prefab = dynamic_cast<Engine::GameObject*>(first);
        if (!prefab) {
            // The main stage cannot be entered: the boot ends here, as when a start-up step raises.
            Engine::Debug::LogError("Main: the asset audiomanager is missing or not a scene object");
            s_bootFailed = true;
            return;
        }
        Engine::GameObject* copy = Engine::GameObject::Instantiate(*prefab);
        copy->SetName("AudioManager");
        Engine::GameObject::DontDestroyOnLoad(copy);
        s_services->TakeAudioManager(*copy);
        // Tested inside the answer, not at the top of StartMain, because a late answer may arrive
        // when the calling script has long finished.
        if (s_services->ScriptRunning()) {
            // An archive already open answers at once, inside the calling script: restart after it.
            Engine::Debug::Log("Main: StartMain called from a script, enters Main at the end of the frame");
            Engine::StartCoroutine(main, main.AtEndOfFrame(&Main::EnterMain));
            return;
        }
        main.EnterMain();
    });
}

// Starts the VM anew, so it must not run inside a script; StartMain defers it in that case. It
// relies on StartMain having tested s_services.
void Main::EnterMain() {
    s_services->StartLuaVM();
    s_stage = BootStage::Main;
    Engine::Debug::Log("Main: Main");
    RunStart("Main");
}

int Main::FPS() const {
    float dt = Engine::Time::unscaledDeltaTime();
    // The negated comparison also catches NaN, which a plain test for dt <= 0 would let through.
    if (!(dt > 0.0f)) return 0; // no frame has a duration yet; 1/0 has no integer value
    // Rounds up: a frame of 0.016 s gives 62.5 and so 63, one of 0.3 s gives 3.33 and so 4.
    return static_cast<int>(std::ceil(1.0f / dt));
}

void Main::EnableAudioListener() {
    if (AudioListener) AudioListener->SetEnabled(true);
}

void Main::DisableAudioListener() {
    if (AudioListener) AudioListener->SetEnabled(false);
}

void Main::YieldAndCallback(Engine::YieldInstruction to_yield, std::function<void()> callback) {
    // Checked before the coroutine starts, so the caller gets the exception at once and not after
    // the wait.
    if (!callback) throw std::invalid_argument("YieldAndCallback: callback is absent");
    Engine::StartCoroutine(*this, WaitThenCall(std::move(to_yield), std::move(callback)));
}

void Main::Update() {
    // A local copy keeps the receiver alive even if it clears its own slot.
    if (std::shared_ptr<IBehaviorCallback> callback = Managers::BehaviorCallback) {
        callback->Update(Engine::Time::deltaTime());
        // Reads the slot again after Update: a receiver installed during that call gets OnEscape
        // in place of the old one, and a cleared slot gets nothing.
        if (Managers::BehaviorCallback && Engine::Input::GetKeyDown(Engine::KeyCode::Escape))
            if (std::shared_ptr<IBehaviorCallback> now = Managers::BehaviorCallback) now->OnEscape();
    }
}

void Main::FixedUpdate() {
    if (std::shared_ptr<IBehaviorCallback> callback = Managers::BehaviorCallback)
        callback->FixedUpdate(Engine::Time::deltaTime());
}

void Main::LateUpdate() {
    if (std::shared_ptr<IBehaviorCallback> callback = Managers::BehaviorCallback) callback->LateUpdate();
}

// Application events have their own slot, apart from the tick receiver, and are dropped while it
// is empty. The local copy keeps the receiver alive if the call clears the slot.
void Main::OnApplicationPause(bool pauseStatus) {
    if (std::shared_ptr<IApplicationCallback> callback = Managers::ApplicationCallback)
        callback->OnApplicationPause(pauseStatus);
}

void Main::OnApplicationFocus(bool hasFocus) {
    if (std::shared_ptr<IApplicationCallback> callback = Managers::ApplicationCallback)
        callback->OnApplicationFocus(hasFocus);
}

void Main::OnApplicationQuit() {
    if (std::shared_ptr<IApplicationCallback> callback = Managers::ApplicationCallback)
        callback->OnApplicationQuit();
}

void Main::RunOnMainThread(std::function<void(Main&)> work) {
    if (!_token->queue) {
        work(*this); // made outside a frame loop (a tool or a test): nothing to hand over to
        return;
    }
    Post(_token, std::move(work));
}

// Checks the token twice, now for its queue and again when the work runs, because Main may be
// destroyed in between. The closure keeps only the weak hold, so waiting work does not prolong the
// token's life.
void Main::Post(const std::weak_ptr<Token>& weak, std::function<void(Main&)> work) {
    std::shared_ptr<Token> token = weak.lock();
    if (!token || !token->queue) return;
    token->queue->RunOrPost([weak, work = std::move(work)] {
        std::shared_ptr<Token> alive = weak.lock();
        if (alive && alive->main) work(*alive->main);
    });
}

// Subscribed events have already passed through Post; the second hand-over covers direct calls
// from another thread.
void Main::OnTokenReceived(Engine::PushService* sender,
                           const Engine::PushService::TokenReceivedEventArgs& token) {
    RunOnMainThread([sender, token](Main&) {
        // Stored before the receiver is called, so its handler already reads the new token, and
        // stored even when there is no receiver.
        GlobalData::PushToken = token.Token;
        if (std::shared_ptr<IApplicationCallback> callback = Managers::ApplicationCallback)
            callback->OnTokenReceived(sender, token);
    });
}

void Main::OnMessageReceived(Engine::PushService* sender,
                             const Engine::PushService::MessageReceivedEventArgs& e) {
    RunOnMainThread([sender, e](Main&) {
        // With no receiver the message is lost; unlike the token, it is not kept for later.
        if (std::shared_ptr<IApplicationCallback> callback = Managers::ApplicationCallback)
            callback->OnMessageReceived(sender, e);
    });
}

} // namespace Game
