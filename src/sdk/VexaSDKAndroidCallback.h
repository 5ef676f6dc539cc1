#pragma once

#include "engine/app/PlatformObject.h"
#include "engine/loop/MainThreadQueue.h"
#include "sdk/ISDKCallback.h"

#include <memory>
#include <string>
#include <string_view>

namespace Game {

// The proxy the account SDK answers through: the platform knows it as the interface named after the
// application's identifier followed by ".ISDKCallback". Each answer is captured on the platform's thread
// and posted, with no delay, to the main-thread dispatch queue, where it calls the same-named method of
// `callback`; with no callback the answer is dropped. Made on the main thread.
class VexaSDKAndroidCallback final : public Engine::PlatformProxy {
public:
    explicit VexaSDKAndroidCallback(std::shared_ptr<ISDKCallback> callback);
    ~VexaSDKAndroidCallback() override;

    // "<identifier>.ISDKCallback".
    static std::string InterfaceName();

    // Any thread. Throws std::runtime_error for a method the interface lacks and std::invalid_argument
    // when the result is missing or no string.
    void Invoke(std::string_view method, const Engine::PlatformArgs& args) override;

    void initSuccess(const std::string& result) { Answer(&ISDKCallback::initSuccess, result); }
    void initFailed(const std::string& result) { Answer(&ISDKCallback::initFailed, result); }
    void loginSuccess(const std::string& result) { Answer(&ISDKCallback::loginSuccess, result); }
    void loginFailed(const std::string& result) { Answer(&ISDKCallback::loginFailed, result); }
    void autoLoginSuccess(const std::string& result) { Answer(&ISDKCallback::autoLoginSuccess, result); }
    void autoLoginFailed(const std::string& result) { Answer(&ISDKCallback::autoLoginFailed, result); }
    void paySuccess(const std::string& result) { Answer(&ISDKCallback::paySuccess, result); }
    void payFailed(const std::string& result) { Answer(&ISDKCallback::payFailed, result); }

private:
    using Method = void (ISDKCallback::*)(const std::string&);
    void Answer(Method method, const std::string& result);

    std::shared_ptr<ISDKCallback> callback;
    std::shared_ptr<Engine::MainThreadQueue> _queue;
};

} // namespace Game
