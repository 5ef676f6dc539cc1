// Script tables as host interfaces: every call looks the function up by name on the table, so a script may
// replace a method at any time; a missing one is the error "no such function NAME".
#include "engine/reflect/Declare.h"
#include "engine/reflect/ScriptCall.h"
#include "script/Callbacks.h"
#include "shell/IApplicationCallback.h"
#include "shell/IBehaviorCallback.h"

namespace Game {

namespace R = Engine::Reflect;
using Table = std::shared_ptr<R::ScriptTable>;

namespace {

class ScriptBehaviorCallback final : public IBehaviorCallback {
public:
    explicit ScriptBehaviorCallback(Table t) : _t(std::move(t)) {}
    void Update(float deltaTime) override { R::CallTable(*_t, "Update", deltaTime); }
    void FixedUpdate(float fixedDeltaTime) override { R::CallTable(*_t, "FixedUpdate", fixedDeltaTime); }
    void LateUpdate() override { R::CallTable(*_t, "LateUpdate"); }
    void OnEscape() override { R::CallTable(*_t, "OnEscape"); }

private:
    Table _t;
};

// The service outlives every script call; the handle does not own it.
std::shared_ptr<Engine::PushService> Unowned(Engine::PushService* service) {
    return std::shared_ptr<Engine::PushService>(std::shared_ptr<void>(), service);
}

class ScriptApplicationCallback final : public IApplicationCallback {
public:
    explicit ScriptApplicationCallback(Table t) : _t(std::move(t)) {}
    void OnTokenReceived(Engine::PushService* sender,
                         const Engine::PushService::TokenReceivedEventArgs& token) override {
        R::CallTable(*_t, "OnTokenReceived", Unowned(sender), token);
    }
    void OnMessageReceived(Engine::PushService* sender,
                           const Engine::PushService::MessageReceivedEventArgs& e) override {
        R::CallTable(*_t, "OnMessageReceived", Unowned(sender), e);
    }
    void OnApplicationPause(bool pauseStatus) override {
        R::CallTable(*_t, "OnApplicationPause", pauseStatus);
    }
    void OnApplicationFocus(bool hasFocus) override { R::CallTable(*_t, "OnApplicationFocus", hasFocus); }
    void OnApplicationQuit() override { R::CallTable(*_t, "OnApplicationQuit"); }

private:
    Table _t;
};

class ScriptHitObject final : public IHitObject {
public:
    explicit ScriptHitObject(Table t) : _t(std::move(t)) {}
    void Hit(Engine::Transform* collider, float animationTime, bool playSound) override {
        R::CallTable(*_t, "Hit", collider, animationTime, playSound);
    }

private:
    Table _t;
};

class ScriptClear final : public IClear {
public:
    explicit ScriptClear(Table t) : _t(std::move(t)) {}
    void Clear() override { R::CallTable(*_t, "Clear"); }

private:
    Table _t;
};

class ScriptPanelBattleCallback final : public IPanelBattleCallback {
public:
    explicit ScriptPanelBattleCallback(Table t) : _t(std::move(t)) {}
    void AttackPointerHiden(std::int64_t guid, std::int32_t index) override {
        R::CallTable(*_t, "AttackPointerHiden", guid, index);
    }

private:
    Table _t;
};

class ScriptAimCallback final : public AimCallback {
public:
    explicit ScriptAimCallback(Table t) : _t(std::move(t)) {}
    void AimChanged(std::int64_t enemyGuid) override { R::CallTable(*_t, "AimChanged", enemyGuid); }

private:
    Table _t;
};

class ScriptHUDPOPCallback final : public HUDPOPCallback {
public:
    explicit ScriptHUDPOPCallback(Table t) : _t(std::move(t)) {}
    void Over() override { R::CallTable(*_t, "Over"); }

private:
    Table _t;
};

class ScriptSDKCallback final : public ISDKCallback {
public:
    explicit ScriptSDKCallback(Table t) : _t(std::move(t)) {}
    void initSuccess(const std::string& r) override { R::CallTable(*_t, "initSuccess", r); }
    void initFailed(const std::string& r) override { R::CallTable(*_t, "initFailed", r); }
    void loginSuccess(const std::string& r) override { R::CallTable(*_t, "loginSuccess", r); }
    void loginFailed(const std::string& r) override { R::CallTable(*_t, "loginFailed", r); }
    void autoLoginSuccess(const std::string& r) override { R::CallTable(*_t, "autoLoginSuccess", r); }
    void autoLoginFailed(const std::string& r) override { R::CallTable(*_t, "autoLoginFailed", r); }
    void paySuccess(const std::string& r) override { R::CallTable(*_t, "paySuccess", r); }
    void payFailed(const std::string& r) override { R::CallTable(*_t, "payFailed", r); }

private:
    Table _t;
};

class ScriptSDKWrapper final : public ISDKWrapper {
public:
    explicit ScriptSDKWrapper(Table t) : _t(std::move(t)) {}
    void Initialize(std::shared_ptr<ISDKCallback> callback) override {
        R::CallTable(*_t, "Initialize", callback);
    }
    bool IsInitialized() override { return R::CallTable<bool>(*_t, "IsInitialized"); }
    void AutoLogin() override { R::CallTable(*_t, "AutoLogin"); }
    void Login() override { R::CallTable(*_t, "Login"); }
    void Pay(const std::string& productId, const std::string& amount, const std::string& currency,
             const std::string& productName, const std::string& roleId, const std::string& serverId,
             const std::string& extraData) override {
        R::CallTable(*_t, "Pay", productId, amount, currency, productName, roleId, serverId, extraData);
    }
    void Help() override { R::CallTable(*_t, "Help"); }

private:
    Table _t;
};

class ScriptComparer final : public IComparer {
public:
    explicit ScriptComparer(Table t) : _t(std::move(t)) {}
    std::int32_t Compare(double x, double y) override {
        return R::CallTable<std::int32_t>(*_t, "Compare", x, y);
    }

private:
    Table _t;
};

} // namespace

ENGINE_DECLARE(ScriptCallbacks) {
    using Push = Engine::PushService;
    R::Record<Push>("Engine.PushService");
    R::Value<Push::TokenReceivedEventArgs>("Engine.TokenReceivedEventArgs")
        .Field<&Push::TokenReceivedEventArgs::Token>("Token");
    R::Value<Push::MessageReceivedEventArgs>("Engine.MessageReceivedEventArgs")
        .Field<&Push::MessageReceivedEventArgs::From>("From")
        .Field<&Push::MessageReceivedEventArgs::MessageId>("MessageId")
        .Field<&Push::MessageReceivedEventArgs::MessageType>("MessageType")
        .Field<&Push::MessageReceivedEventArgs::NotificationTitle>("NotificationTitle")
        .Field<&Push::MessageReceivedEventArgs::NotificationBody>("NotificationBody");
    R::Record<IBehaviorCallback>("Game.IBehaviorCallback").ScriptAdapter<ScriptBehaviorCallback>();
    R::Record<IApplicationCallback>("Game.IApplicationCallback").ScriptAdapter<ScriptApplicationCallback>();
    R::Record<IHitObject>("Game.IHitObject")
        .ScriptAdapter<ScriptHitObject>()
        .Method<&IHitObject::Hit>("Hit", {"collider", "animationTime", "playSound"});
    R::Record<IClear>("Game.IClear").ScriptAdapter<ScriptClear>().Method<&IClear::Clear>("Clear");
    R::Record<IPanelBattleCallback>("Game.IPanelBattleCallback")
        .ScriptAdapter<ScriptPanelBattleCallback>()
        .Method<&IPanelBattleCallback::AttackPointerHiden>("AttackPointerHiden", {"guid", "index"});
    R::Record<AimCallback>("Game.AimCallback")
        .ScriptAdapter<ScriptAimCallback>()
        .Method<&AimCallback::AimChanged>("AimChanged", {"enemyGuid"});
    R::Record<HUDPOPCallback>("Game.HUDPOPCallback")
        .ScriptAdapter<ScriptHUDPOPCallback>()
        .Method<&HUDPOPCallback::Over>("Over");
    R::Record<ISDKCallback>("Game.ISDKCallback").ScriptAdapter<ScriptSDKCallback>();
    R::Record<ISDKWrapper>("Game.ISDKWrapper")
        .ScriptAdapter<ScriptSDKWrapper>()
        .Method<&ISDKWrapper::Initialize>("Initialize", {"callback"})
        .Method<&ISDKWrapper::IsInitialized>("IsInitialized")
        .Method<&ISDKWrapper::AutoLogin>("AutoLogin")
        .Method<&ISDKWrapper::Login>("Login")
        .Method<&ISDKWrapper::Pay>("Pay")
        .Method<&ISDKWrapper::Help>("Help");
    R::Record<IComparer>("Game.IComparer").ScriptAdapter<ScriptComparer>();
}

} // namespace Game
