#pragma once

#include "sdk/ISDKWrapper.h"

#include <memory>
#include <optional>
#include <string>

namespace Game {

// The scripts' way to the account SDK: login and payment requests go to the platform's wrapper, answers
// come back on the main thread through the callback given to Initialize. Before Initialize every request
// does nothing and IsInitialized is false. Main thread.
class VexaSDK {
public:
    VexaSDK() = delete;

    // Always the Android wrapper; a second call builds a new wrapper and proxy and initialises again.
    static void Initialize(std::shared_ptr<ISDKCallback> callback);
    static bool IsInitialized();
    static void AutoLogin();
    static void Login();
    // An absent or empty `extraData` is sent as "{}".
    static void Pay(const std::string& productId, const std::string& amount, const std::string& currency,
                    const std::string& productName, const std::string& roleId, const std::string& serverId,
                    const std::optional<std::string>& extraData);
    static void Help();

    // Drops the wrapper and the platform state (tests, and the application's end).
    static void Reset();

private:
    static inline std::shared_ptr<ISDKWrapper> wrapper;
};

} // namespace Game
