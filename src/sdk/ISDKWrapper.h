#pragma once

#include "sdk/ISDKCallback.h"

#include <memory>
#include <string>

namespace Game {

// A platform's account SDK as VexaSDK drives it. Requests run on the main thread.
class ISDKWrapper {
public:
    virtual ~ISDKWrapper() = default;
    virtual void Initialize(std::shared_ptr<ISDKCallback> callback) = 0;
    virtual bool IsInitialized() = 0;
    virtual void AutoLogin() = 0;
    virtual void Login() = 0;
    virtual void Pay(const std::string& productId, const std::string& amount, const std::string& currency,
                     const std::string& productName, const std::string& roleId, const std::string& serverId,
                     const std::string& extraData) = 0;
    virtual void Help() = 0;
};

} // namespace Game
