#pragma once

#include "sdk/ISDKWrapper.h"

namespace Game {

// The account SDK where the platform has none: every request does nothing and nothing is ever initialised.
class VexaiOSWrapper final : public ISDKWrapper {
public:
    void Initialize(std::shared_ptr<ISDKCallback>) override {}
    bool IsInitialized() override { return false; }
    void AutoLogin() override {}
    void Login() override {}
    void Pay(const std::string&, const std::string&, const std::string&, const std::string&,
             const std::string&, const std::string&, const std::string&) override {}
    void Help() override {}
};

} // namespace Game
