#include "sdk/VexaSDKAndroidCallback.h"

#include "engine/app/Application.h"
#include "engine/core/MainThread.h"
#include "sdk/MainThreadDispatcher.h"

#include <stdexcept>

namespace Game {

namespace {

struct Entry {
    const char* name;
    void (ISDKCallback::*method)(const std::string&);
};
constexpr Entry kMethods[] = {
    {"initSuccess", &ISDKCallback::initSuccess},
    {"initFailed", &ISDKCallback::initFailed},
    {"loginSuccess", &ISDKCallback::loginSuccess},
    {"loginFailed", &ISDKCallback::loginFailed},
    {"autoLoginSuccess", &ISDKCallback::autoLoginSuccess},
    {"autoLoginFailed", &ISDKCallback::autoLoginFailed},
    {"paySuccess", &ISDKCallback::paySuccess},
    {"payFailed", &ISDKCallback::payFailed},
};

} // namespace

std::string VexaSDKAndroidCallback::InterfaceName() {
    return Engine::Application::identifier() + ".ISDKCallback";
}

VexaSDKAndroidCallback::VexaSDKAndroidCallback(std::shared_ptr<ISDKCallback> callback)
    : PlatformProxy(InterfaceName()), callback(std::move(callback)), _queue(MainThreadDispatcher::Queue()) {}

VexaSDKAndroidCallback::~VexaSDKAndroidCallback() {
    if (!callback || Engine::MainThread::IsCurrent()) return;
    // The callback may be a script table, which only the main thread may release: the platform's thread
    // dropping the last hold on the proxy hands it over. With the queue closed the player is gone and the
    // hold is kept for good rather than released here.
    std::function<void()> release = [held = std::move(callback)] {};
    if (!_queue->TryPost(release)) new std::function<void()>(std::move(release));
}

void VexaSDKAndroidCallback::Invoke(std::string_view method, const Engine::PlatformArgs& args) {
    for (const Entry& e : kMethods)
        if (method == e.name) {
            Answer(e.method, Engine::PlatformString(args, 0, interfaceName() + "." + e.name));
            return;
        }
    throw std::runtime_error(interfaceName() + " has no method " + std::string(method));
}

void VexaSDKAndroidCallback::Answer(Method method, const std::string& result) {
    if (!callback) return;
    // The proxy holds the callback for as long as this action may run, so dropping the action on a closed
    // queue never releases the last hold here.
    _queue->Post([cb = callback, method, result] { ((*cb).*method)(result); });
}

} // namespace Game
