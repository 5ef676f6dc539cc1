// The account bridge as scripts see it: the facade, the wrappers, the proxy, the two interfaces (which a
// script table may implement) and the main-thread dispatch front.
#include "engine/reflect/Declare.h"
#include "engine/reflect/ScriptCall.h"
#include "sdk/ISDKCallback.h"
#include "sdk/ISDKWrapper.h"
#include "sdk/MainThreadDispatcher.h"
#include "sdk/VexaAndroidWrapper.h"
#include "sdk/VexaSDK.h"
#include "sdk/VexaSDKAndroidCallback.h"
#include "sdk/VexaiOSWrapper.h"

namespace Game {

namespace R = Engine::Reflect;
using Table = std::shared_ptr<R::ScriptTable>;

namespace {

// Lets a script table stand in for the C++ interface: each virtual call becomes a call of the
// table's function of the same name, with the result text as its one argument. The names here
// repeat those registered for Game.ISDKCallback below, so the two lists have to change together.
class ScriptSDKCallback final : public ISDKCallback, public R::ScriptBacked {
public:
    explicit ScriptSDKCallback(Table t) : ScriptBacked(std::move(t)) {}
    void initSuccess(const std::string& r) override { R::CallTable(table(), "initSuccess", r); }
    void initFailed(const std::string& r) override { R::CallTable(table(), "initFailed", r); }
    void loginSuccess(const std::string& r) override { R::CallTable(table(), "loginSuccess", r); }
    void loginFailed(const std::string& r) override { R::CallTable(table(), "loginFailed", r); }
    void autoLoginSuccess(const std::string& r) override { R::CallTable(table(), "autoLoginSuccess", r); }
    void autoLoginFailed(const std::string& r) override { R::CallTable(table(), "autoLoginFailed", r); }
    void paySuccess(const std::string& r) override { R::CallTable(table(), "paySuccess", r); }
    void payFailed(const std::string& r) override { R::CallTable(table(), "payFailed", r); }
};

// The same bridge for a wrapper written in script. Requests go to the table held by the
// ScriptBacked base, and this class keeps no state of its own, so whether the SDK counts as
// initialised is entirely the table's answer.
class ScriptSDKWrapper final : public ISDKWrapper, public R::ScriptBacked {
public:
    explicit ScriptSDKWrapper(Table t) : ScriptBacked(std::move(t)) {}
    void Initialize(std::shared_ptr<ISDKCallback> callback) override {
        // The callback is handed over as a shared pointer, so the argument carries ownership and
        // not just a bare reference.
        R::CallTable(table(), "Initialize", callback);
    }
    // The one request whose answer is used: the table's return value is taken as a bool.
    bool IsInitialized() override { return R::CallTable<bool>(table(), "IsInitialized"); }
    void AutoLogin() override { R::CallTable(table(), "AutoLogin"); }
    void Login() override { R::CallTable(table(), "Login"); }
    void Pay(const std::string& productId, const std::string& amount, const std::string& currency,
             const std::string& productName, const std::string& roleId, const std::string& serverId,
             const std::string& extraData) override {
        // Seven positional arguments in the order of the C++ signature. An empty extraData is
        // passed on as it is, whereas VexaAndroidWrapper replaces it with an empty JSON object.
        R::CallTable(table(), "Pay", productId, amount, currency, productName, roleId, serverId, extraData);
    }
    void Help() override { R::CallTable(table(), "Help"); }
};

// Names for the seven Pay parameters, in signature order, shared by the ISDKWrapper and VexaSDK
// declarations. At namespace scope the array behind the initializer_list lives as long as the
// list, so both uses can read it.
const std::initializer_list<const char*> kPayParams = {"productId", "amount",   "currency", "productName",
                                                       "roleId",    "serverId", "extraData"};

// Registers a concrete wrapper with its base and a default constructor, so W must derive from
// ISDKWrapper and be constructible without arguments. The extra `template` keywords are needed
// because the type of `d` depends on W.
template <class W> R::Declaration<W> DeclareWrapper(std::string_view fullName) {
    auto d = R::Record<W>(fullName);
    d.template Base<ISDKWrapper>().template Constructor<>();
    return d;
}

} // namespace

// Registers each type under a string name that is independent of the C++ identifier: a renamed C++
// method needs only its pointer changed here, while a changed string changes the registered name
// itself.
ENGINE_DECLARE(SDKExports) {
    using C = ISDKCallback;
    R::Record<C>("Game.ISDKCallback")
        .ScriptAdapter<ScriptSDKCallback>()
        .Method<&C::initSuccess>("initSuccess", {"result"})
        .Method<&C::initFailed>("initFailed", {"result"})
        .Method<&C::loginSuccess>("loginSuccess", {"result"})
        .Method<&C::loginFailed>("loginFailed", {"result"})
        .Method<&C::autoLoginSuccess>("autoLoginSuccess", {"result"})
        .Method<&C::autoLoginFailed>("autoLoginFailed", {"result"})
        .Method<&C::paySuccess>("paySuccess", {"result"})
        .Method<&C::payFailed>("payFailed", {"result"});
    using W = ISDKWrapper;
    R::Record<W>("Game.ISDKWrapper")
        .ScriptAdapter<ScriptSDKWrapper>()
        .Method<&W::Initialize>("Initialize", {"callback"})
        .Method<&W::IsInitialized>("IsInitialized")
        .Method<&W::AutoLogin>("AutoLogin")
        .Method<&W::Login>("Login")
        .Method<&W::Pay>("Pay", kPayParams)
        .Method<&W::Help>("Help");
    // The request methods are not listed again for the two wrappers; they are declared once, on
    // the ISDKWrapper base.
    DeclareWrapper<VexaAndroidWrapper>("Game.VexaAndroidWrapper");
    DeclareWrapper<VexaiOSWrapper>("Game.VexaiOSWrapper");

    using P = VexaSDKAndroidCallback;
    // The constructor is a lambda around make_shared, so a proxy is owned by a shared pointer from
    // the start, the form in which VexaAndroidWrapper also holds and passes it.
    R::Record<P>("Game.VexaSDKAndroidCallback")
        .NoFactory()
        .Constructor([](std::shared_ptr<ISDKCallback> callback) { return std::make_shared<P>(callback); })
        .Static<&P::InterfaceName>("InterfaceName")
        .Method<&P::initSuccess>("initSuccess", {"result"})
        .Method<&P::initFailed>("initFailed", {"result"})
        .Method<&P::loginSuccess>("loginSuccess", {"result"})
        .Method<&P::loginFailed>("loginFailed", {"result"})
        .Method<&P::autoLoginSuccess>("autoLoginSuccess", {"result"})
        .Method<&P::autoLoginFailed>("autoLoginFailed", {"result"})
        .Method<&P::paySuccess>("paySuccess", {"result"})
        .Method<&P::payFailed>("payFailed", {"result"});

    R::Static<VexaSDK>("Game.VexaSDK")
        .Static<&VexaSDK::Initialize>("Initialize", {"callback"})
        .Static<&VexaSDK::IsInitialized>("IsInitialized")
        .Static<&VexaSDK::AutoLogin>("AutoLogin")
        .Static<&VexaSDK::Login>("Login")
        .Static<&VexaSDK::Pay>("Pay", kPayParams)
        .Static("Pay",
                [](const std::string& productId, const std::string& amount, const std::string& currency,
                   const std::string& productName, const std::string& roleId, const std::string& serverId) {
                    // The six-argument form passes nullopt for the extra data, which VexaSDK::Pay
                    // can tell apart from an empty string given through the seven-argument form.
                    VexaSDK::Pay(productId, amount, currency, productName, roleId, serverId, std::nullopt);
                })
        .Static<&VexaSDK::Help>("Help");

    // An item starts out default-constructed and has its two fields filled in before it goes to
    // QueueItem. If the action is still empty by then, QueueItem throws std::invalid_argument.
    R::Record<DelayedQueueItem>("Game.DelayedQueueItem")
        .Constructor<>()
        .Field<&DelayedQueueItem::time>("time")
        .Field<&DelayedQueueItem::action>("action");
    using D = MainThreadDispatcher;
    // QueueOnMainThread is overloaded, so its bare address would be ambiguous; each lambda picks
    // one overload by its own parameter list.
    R::Static<D>("Game.MainThreadDispatcher")
        .Static("QueueOnMainThread", [](std::function<void()> a) { D::QueueOnMainThread(std::move(a)); },
                {"action"})
        .Static("QueueOnMainThread",
                [](std::function<void()> a, float time) { D::QueueOnMainThread(std::move(a), time); },
                {"action", "time"})
        .Static("QueueItem",
                [](const std::shared_ptr<DelayedQueueItem>& item) {
                    // A null item is ignored without an error, unlike an item with an empty
                    // action, which throws.
                    if (item) D::QueueItem(*item);
                },
                {"item"});
}

} // namespace Game
