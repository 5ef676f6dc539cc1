#pragma once

#include "engine/app/PushService.h"

namespace Game {

// Receiver of application and push-messaging events. The push records are the push service's own, passed
// through unchanged.
class IApplicationCallback {
public:
    virtual ~IApplicationCallback() = default;
    virtual void OnTokenReceived(Engine::PushService* sender,
                                 const Engine::PushService::TokenReceivedEventArgs& token) = 0;
    virtual void OnMessageReceived(Engine::PushService* sender,
                                   const Engine::PushService::MessageReceivedEventArgs& e) = 0;
    virtual void OnApplicationPause(bool pauseStatus) = 0;
    virtual void OnApplicationFocus(bool hasFocus) = 0;
    virtual void OnApplicationQuit() = 0;
};

} // namespace Game
