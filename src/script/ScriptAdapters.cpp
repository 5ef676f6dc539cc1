// Script tables as host interfaces: every call looks the function up by name on the table, so a script may
// replace a method at any time; a missing one is the error "no such function NAME".
#include "engine/physics/Collider.h"
#include "engine/reflect/Declare.h"
#include "engine/reflect/ScriptCall.h"
#include "script/Callbacks.h"
#include "shell/IApplicationCallback.h"
#include "shell/IBehaviorCallback.h"

#include "engine/app/ads/Advertisement.h"
#include "engine/input/InputControlSource.h"

namespace Game {

namespace R = Engine::Reflect;
using Table = std::shared_ptr<R::ScriptTable>;

namespace {

// Lets a script table stand in wherever the host expects one of these C++ interfaces. Each adapter
// hands its table to ScriptBacked and turns every virtual call from the host into a call to the
// table function of the same name, or, for input controls, into a field read. The declaration
// blocks at the end pair each interface with its adapter, and for some interfaces also list the
// methods that scripts may call in the other direction. The names passed to CallTable are
// therefore a contract with the scripts and must match their functions exactly.
class ScriptBehaviorCallback final : public IBehaviorCallback, public R::ScriptBacked {
public:
    // The table is taken by value and moved on, so the adapter passes its share of ownership to
    // the base without touching the count again.
    explicit ScriptBehaviorCallback(Table t) : ScriptBacked(std::move(t)) {}
    // A table used here needs all four functions. A missing one is noticed only when the host
    // makes that call, not when the table is installed.
    void Update(float deltaTime) override { R::CallTable(table(), "Update", deltaTime); }
    void FixedUpdate(float fixedDeltaTime) override { R::CallTable(table(), "FixedUpdate", fixedDeltaTime); }
    void LateUpdate() override { R::CallTable(table(), "LateUpdate"); }
    void OnEscape() override { R::CallTable(table(), "OnEscape"); }
};

// The service outlives every script call; the handle does not own it.
std::shared_ptr<Engine::PushService> Unowned(Engine::PushService* service) {
    // Aliasing constructor: the owner is an empty pointer, so the handle has a use count of zero
    // and never deletes the service, while get() still returns it. A null service gives a null
    // handle. Copies of the handle do not keep the service alive either.
    return std::shared_ptr<Engine::PushService>(std::shared_ptr<void>(), service);
}

// Forwards push and application lifecycle events to the table. The two push events wrap the sender
// with Unowned first, because the script side takes a shared handle while the host passes a plain
// pointer.
class ScriptApplicationCallback final : public IApplicationCallback, public R::ScriptBacked {
public:
    explicit ScriptApplicationCallback(Table t) : ScriptBacked(std::move(t)) {}
    void OnTokenReceived(Engine::PushService* sender,
                         const Engine::PushService::TokenReceivedEventArgs& token) override {
        R::CallTable(table(), "OnTokenReceived", Unowned(sender), token);
    }
    void OnMessageReceived(Engine::PushService* sender,
                           const Engine::PushService::MessageReceivedEventArgs& e) override {
        R::CallTable(table(), "OnMessageReceived", Unowned(sender), e);
    }
    void OnApplicationPause(bool pauseStatus) override {
        R::CallTable(table(), "OnApplicationPause", pauseStatus);
    }
    void OnApplicationFocus(bool hasFocus) override { R::CallTable(table(), "OnApplicationFocus", hasFocus); }
    void OnApplicationQuit() override { R::CallTable(table(), "OnApplicationQuit"); }
};

// Collision events carry the whole collision record, while trigger events carry just the other
// collider, so a script cannot share one handler body between the two groups without checking its
// argument.
class ScriptCollisionCallback final : public ICollisionCallback, public R::ScriptBacked {
public:
    explicit ScriptCollisionCallback(Table t) : ScriptBacked(std::move(t)) {}
    void OnCollisionEnter(const Engine::Collision& c) override {
        R::CallTable(table(), "OnCollisionEnter", c);
    }
    void OnCollisionStay(const Engine::Collision& c) override { R::CallTable(table(), "OnCollisionStay", c); }
    void OnCollisionExit(const Engine::Collision& c) override { R::CallTable(table(), "OnCollisionExit", c); }
    void OnTriggerEnter(Engine::Collider* c) override { R::CallTable(table(), "OnTriggerEnter", c); }
    void OnTriggerStay(Engine::Collider* c) override { R::CallTable(table(), "OnTriggerStay", c); }
    void OnTriggerExit(Engine::Collider* c) override { R::CallTable(table(), "OnTriggerExit", c); }
};

// Passes the three arguments in the order of the C++ signature; the script function must take them
// in that order, since names play no part in the call.
class ScriptHitObject final : public IHitObject, public R::ScriptBacked {
public:
    explicit ScriptHitObject(Table t) : ScriptBacked(std::move(t)) {}
    void Hit(Engine::Transform* collider, float animationTime, bool playSound) override {
        R::CallTable(table(), "Hit", collider, animationTime, playSound);
    }
};

class ScriptClear final : public IClear, public R::ScriptBacked {
public:
    explicit ScriptClear(Table t) : ScriptBacked(std::move(t)) {}
    void Clear() override { R::CallTable(table(), "Clear"); }
};

class ScriptPanelBattleCallback final : public IPanelBattleCallback, public R::ScriptBacked {
public:
    explicit ScriptPanelBattleCallback(Table t) : ScriptBacked(std::move(t)) {}
    // The spelling AttackPointerHiden is the lookup key. Correcting it here alone would make every
    // existing script handler a missing function.
    void AttackPointerHiden(std::int64_t guid, std::int32_t index) override {
        R::CallTable(table(), "AttackPointerHiden", guid, index);
    }
};

class ScriptAimCallback final : public AimCallback, public R::ScriptBacked {
public:
    explicit ScriptAimCallback(Table t) : ScriptBacked(std::move(t)) {}
    // The guid is a 64-bit integer and is passed at full width; narrowing it here could make two
    // enemies look the same.
    void AimChanged(std::int64_t enemyGuid) override { R::CallTable(table(), "AimChanged", enemyGuid); }
};

class ScriptHUDPOPCallback final : public HUDPOPCallback, public R::ScriptBacked {
public:
    explicit ScriptHUDPOPCallback(Table t) : ScriptBacked(std::move(t)) {}
    void Over() override { R::CallTable(table(), "Over"); }
};

// The one adapter that needs an answer from its table function: the template argument of CallTable
// asks for the result as a 32-bit integer. The other calls discard whatever the script returns.
class ScriptComparer final : public IComparer, public R::ScriptBacked {
public:
    explicit ScriptComparer(Table t) : ScriptBacked(std::move(t)) {}
    std::int32_t Compare(const R::Any& x, const R::Any& y) override {
        return R::CallTable<std::int32_t>(table(), "Compare", x, y);
    }
};

// The four states are plain fields of the table, read without a call (absent is false).
class ScriptInputControl final : public Engine::IInputControl, public R::ScriptBacked {
public:
    explicit ScriptInputControl(Table t) : ScriptBacked(std::move(t)) {}
    bool HasChanged() override { return table().ReadBool("HasChanged"); }
    bool IsPressed() override { return table().ReadBool("IsPressed"); }
    bool WasPressed() override { return table().ReadBool("WasPressed"); }
    bool WasReleased() override { return table().ReadBool("WasReleased"); }
    // Unlike the four states, this is a real function call, so the table must define it. The
    // adapter resets nothing itself: if the script's function leaves IsPressed true, the next
    // IsPressed() still reports true.
    void ClearInputState() override { R::CallTable(table(), "ClearInputState"); }
};

// Relays advertisement events to the table. Start, ready and finish are identified by placement
// id, but an error brings only its message, so a script cannot tell from that call which placement
// failed.
class ScriptAdsListener final : public Engine::IAdsListener, public R::ScriptBacked {
public:
    explicit ScriptAdsListener(Table t) : ScriptBacked(std::move(t)) {}
    void OnAdsReady(const std::string& placementId) override {
        R::CallTable(table(), "OnAdsReady", placementId);
    }
    void OnAdsDidError(const std::string& message) override {
        R::CallTable(table(), "OnAdsDidError", message);
    }
    void OnAdsDidStart(const std::string& placementId) override {
        R::CallTable(table(), "OnAdsDidStart", placementId);
    }
    void OnAdsDidFinish(const std::string& placementId, Engine::ShowResult showResult) override {
        R::CallTable(table(), "OnAdsDidFinish", placementId, showResult);
    }
};

} // namespace

// Besides accepting a table as a listener, this lists the four events as methods, so a script can
// also invoke them on a listener object it holds.
ENGINE_DECLARE(ScriptAdsListener) {
    using A = Engine::IAdsListener;
    R::Record<A>("Engine.IAdsListener")
        .ScriptAdapter<ScriptAdsListener>()
        .Method<&A::OnAdsReady>("OnAdsReady", {"placementId"})
        .Method<&A::OnAdsDidError>("OnAdsDidError", {"message"})
        .Method<&A::OnAdsDidStart>("OnAdsDidStart", {"placementId"})
        .Method<&A::OnAdsDidFinish>("OnAdsDidFinish", {"placementId", "showResult"});
}

// The interface's state getters are not const, hence the casts. For a control backed by a table,
// reading a property here goes through the adapter and ends in a ReadBool on that table.
ENGINE_DECLARE(ScriptInputControl) {
    using C = Engine::IInputControl;
    // Properties read through a const view; reading a script's control may run its code.
    R::Record<C>("Engine.IInputControl")
        .ScriptAdapter<ScriptInputControl>()
        .Property("HasChanged", [](const C& c) { return const_cast<C&>(c).HasChanged(); })
        .Property("IsPressed", [](const C& c) { return const_cast<C&>(c).IsPressed(); })
        .Property("WasPressed", [](const C& c) { return const_cast<C&>(c).WasPressed(); })
        .Property("WasReleased", [](const C& c) { return const_cast<C&>(c).WasReleased(); })
        .Method<&C::ClearInputState>("ClearInputState");
}

// Registers the push types first, then the game's callback interfaces with their adapters.
// Interfaces that list methods can be called by scripts as well as implemented by them; those with
// an adapter alone are only implemented.
ENGINE_DECLARE(ScriptCallbacks) {
    using Push = Engine::PushService;
    // Declared with no members: a script can receive the service and pass it along, but has
    // nothing to call on it through this entry.
    R::Record<Push>("Engine.PushService");
    // The event arguments are declared as values, unlike the service, which is a record reached
    // through a handle.
    R::Value<Push::TokenReceivedEventArgs>("Engine.TokenReceivedEventArgs")
        .Field<&Push::TokenReceivedEventArgs::Token>("Token");
    R::Value<Push::MessageReceivedEventArgs>("Engine.MessageReceivedEventArgs")
        .Field<&Push::MessageReceivedEventArgs::From>("From")
        .Field<&Push::MessageReceivedEventArgs::MessageId>("MessageId")
        .Field<&Push::MessageReceivedEventArgs::MessageType>("MessageType")
        .Field<&Push::MessageReceivedEventArgs::NotificationTitle>("NotificationTitle")
        .Field<&Push::MessageReceivedEventArgs::NotificationBody>("NotificationBody");
    // No methods are listed, so the traffic runs one way: the host calls into the table.
    R::Record<IBehaviorCallback>("Game.IBehaviorCallback").ScriptAdapter<ScriptBehaviorCallback>();
    R::Record<IApplicationCallback>("Game.IApplicationCallback").ScriptAdapter<ScriptApplicationCallback>();
    using C = ICollisionCallback;
    R::Record<C>("Game.ICollisionCallback")
        .ScriptAdapter<ScriptCollisionCallback>()
        .Method<&C::OnCollisionEnter>("OnCollisionEnter", {"collision"})
        .Method<&C::OnCollisionStay>("OnCollisionStay", {"collision"})
        .Method<&C::OnCollisionExit>("OnCollisionExit", {"collision"})
        .Method<&C::OnTriggerEnter>("OnTriggerEnter", {"collider"})
        .Method<&C::OnTriggerStay>("OnTriggerStay", {"collider"})
        .Method<&C::OnTriggerExit>("OnTriggerExit", {"collider"});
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
    // Compare is not listed, so scripts can supply an ordering but cannot call one through this
    // entry.
    R::Record<IComparer>("Game.IComparer").ScriptAdapter<ScriptComparer>();
    // LuaTable is its own adapter: it wraps the script table directly, with no separate class in
    // between. NoFactory leaves that wrapping as the way to get one.
    R::Record<LuaTable>("Game.LuaTable").NoFactory().ScriptAdapter<LuaTable>();
}

} // namespace Game
