#pragma once

#include <string>

namespace Game {

// Answers of the account SDK, always on the main thread. The meaning and format of `result` belong to the
// SDK; the bridge passes the text unchanged.
class ISDKCallback {
public:
    virtual ~ISDKCallback() = default;
    virtual void initSuccess(const std::string& result) = 0;
    virtual void initFailed(const std::string& result) = 0;
    virtual void loginSuccess(const std::string& result) = 0;
    virtual void loginFailed(const std::string& result) = 0;
    virtual void autoLoginSuccess(const std::string& result) = 0;
    virtual void autoLoginFailed(const std::string& result) = 0;
    virtual void paySuccess(const std::string& result) = 0;
    virtual void payFailed(const std::string& result) = 0;
};

} // namespace Game
