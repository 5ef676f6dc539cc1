/*
 * Hands the scripts' account requests to one shared wrapper, which exists from Initialize until
 * Reset; without it a request falls through silently.
 */
#include "sdk/VexaSDK.h"

#include "sdk/VexaAndroidWrapper.h"

namespace Game {

void VexaSDK::Initialize(std::shared_ptr<ISDKCallback> callback) {
    wrapper = std::make_shared<VexaAndroidWrapper>();
    wrapper->Initialize(std::move(callback));
}

bool VexaSDK::IsInitialized() {
    return wrapper && wrapper->IsInitialized();
}

void VexaSDK::AutoLogin() {
    if (wrapper) wrapper->AutoLogin();
}

void VexaSDK::Login() {
    if (wrapper) wrapper->Login();
}

void VexaSDK::Pay(const std::string& productId, const std::string& amount, const std::string& currency,
                  const std::string& productName, const std::string& roleId, const std::string& serverId,
                  const std::optional<std::string>& extraData) {
    // Absent extra data becomes an empty string here, so the wrapper sees absent and empty alike.
    if (wrapper)
        wrapper->Pay(productId, amount, currency, productName, roleId, serverId, extraData.value_or(""));
}

void VexaSDK::Help() {
    if (wrapper) wrapper->Help();
}

void VexaSDK::Reset() {
    // From here IsInitialized is false until Initialize runs again.
    wrapper.reset();
    VexaAndroidWrapper::Reset();
}

} // namespace Game
