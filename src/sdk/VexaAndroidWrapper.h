#pragma once

#include "engine/app/PlatformObject.h"
#include "sdk/ISDKWrapper.h"
#include "sdk/VexaSDKAndroidCallback.h"

#include <memory>
#include <string>

namespace Game {

// The account SDK of the host application's activity: every request is a call of a named member of the
// activity ("Initialize", "initialized", "autoLogin", "login", "pay", "help"). A failing call (a missing
// member, a bad argument) is raised to the caller. Its state is shared by every instance.
class VexaAndroidWrapper final : public ISDKWrapper {
public:
    void Initialize(std::shared_ptr<ISDKCallback> callback) override;
    bool IsInitialized() override;
    void AutoLogin() override;
    void Login() override;
    // An empty extra-data string goes to the activity as "{}".
    void Pay(const std::string& productId, const std::string& amount, const std::string& currency,
             const std::string& productName, const std::string& roleId, const std::string& serverId,
             const std::string& extraData) override;
    void Help() override;

    // Back to no activity and no proxy (tests, and the application's end).
    static void Reset();

private:
    static inline std::shared_ptr<Engine::PlatformObject> activity;
    static inline std::shared_ptr<VexaSDKAndroidCallback> javaCallback;
};

} // namespace Game
