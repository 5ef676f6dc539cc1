#include "shell/Main.h"

#include "engine/input/Input.h"
#include "engine/loop/Player.h"
#include "engine/loop/Time.h"
#include "shell/GlobalData.h"
#include "shell/Managers.h"
#include "shell/ProjectLayers.h"

#include <cmath>
#include <stdexcept>

namespace Game {

namespace {

Engine::Coroutine WaitThenCall(Engine::YieldInstruction to_yield, std::function<void()> callback) {
    co_await to_yield;
    callback();
}

} // namespace

// Made with the component, so push events have somewhere to go even before it wakes.
Main::Main() {
    Engine::Player* player = Engine::Player::Current();
    _token = std::make_shared<Token>(Token{this, player ? player->mainThreadQueue() : nullptr});
}

Main::~Main() = default;

void Main::Awake() {
    // Scripts look layers up by name from the first frame on.
    InstallProjectLayers();
}

void Main::Start() {
    AudioListener = GetComponent<Engine::AudioListener>();
}

int Main::FPS() const {
    float dt = Engine::Time::unscaledDeltaTime();
    if (!(dt > 0.0f)) return 0; // no frame has a duration yet; 1/0 has no integer value
    return static_cast<int>(std::ceil(1.0f / dt));
}

void Main::EnableAudioListener() {
    if (AudioListener) AudioListener->SetEnabled(true);
}

void Main::DisableAudioListener() {
    if (AudioListener) AudioListener->SetEnabled(false);
}

void Main::YieldAndCallback(Engine::YieldInstruction to_yield, std::function<void()> callback) {
    if (!callback) throw std::invalid_argument("YieldAndCallback: callback is absent");
    StartCoroutine(WaitThenCall(std::move(to_yield), std::move(callback)));
}

void Main::Update() {
    // A local copy keeps the receiver alive even if it clears its own slot.
    if (std::shared_ptr<IBehaviorCallback> callback = Managers::BehaviorCallback) {
        callback->Update(Engine::Time::deltaTime());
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
    std::weak_ptr<Token> weak = _token;
    _token->queue->RunOrPost([weak, work = std::move(work)] {
        if (std::shared_ptr<Token> alive = weak.lock()) work(*alive->main);
    });
}

void Main::OnTokenReceived(Engine::PushService* sender,
                           const Engine::PushService::TokenReceivedEventArgs& token) {
    RunOnMainThread([sender, token](Main&) {
        GlobalData::PushToken = token.Token;
        if (std::shared_ptr<IApplicationCallback> callback = Managers::ApplicationCallback)
            callback->OnTokenReceived(sender, token);
    });
}

void Main::OnMessageReceived(Engine::PushService* sender,
                             const Engine::PushService::MessageReceivedEventArgs& e) {
    RunOnMainThread([sender, e](Main&) {
        if (std::shared_ptr<IApplicationCallback> callback = Managers::ApplicationCallback)
            callback->OnMessageReceived(sender, e);
    });
}

} // namespace Game
