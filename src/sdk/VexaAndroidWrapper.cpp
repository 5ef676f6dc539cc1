/*
 * Turns SDK requests into calls on the host activity that was current at the latest Initialize.
 * Before the first Initialize and after Reset there is no activity: the other requests do nothing
 * and IsInitialized answers false.
 */
#include "sdk/VexaAndroidWrapper.h"

namespace Game {

void VexaAndroidWrapper::Initialize(std::shared_ptr<ISDKCallback> callback) {
    // The temporary reference goes at the end of the call, also when a step throws.
    std::shared_ptr<Engine::PlatformObject> current = Engine::PlatformActivity::Current();
    // Both statics are set before the call, so they stay set if it throws, and later requests
    // still go to this activity.
    activity = current;
    javaCallback = std::make_shared<VexaSDKAndroidCallback>(std::move(callback));
    // The explicit conversion gives the argument the PlatformObject pointer type that
    // VexaDesktopActivity looks for.
    current->Call("Initialize", {std::shared_ptr<Engine::PlatformObject>(javaCallback)});
}

bool VexaAndroidWrapper::IsInitialized() {
    return activity && activity->GetBool("initialized");
}

void VexaAndroidWrapper::AutoLogin() {
    if (activity) activity->Call("autoLogin");
}

void VexaAndroidWrapper::Login() {
    if (activity) activity->Call("login");
}

void VexaAndroidWrapper::Pay(const std::string& productId, const std::string& amount,
                             const std::string& currency, const std::string& productName,
                             const std::string& roleId, const std::string& serverId,
                             const std::string& extraData) {
    if (!activity) return;
    activity->Call("pay", {productId, amount, currency, productName, roleId, serverId,
                           extraData.empty() ? std::string("{}") : extraData});
}

void VexaAndroidWrapper::Help() {
    if (activity) activity->Call("help");
}

// Drops only the references held here; an activity that stored the proxy keeps it alive.
void VexaAndroidWrapper::Reset() {
    activity.reset();
    javaCallback.reset();
}

} // namespace Game
