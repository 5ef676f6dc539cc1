#pragma once

#include "engine/core/Debug.h"
#include "engine/scene/Component.h"

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace Engine::detail {

// Counts components as they die. A hook may destroy its own component and then fail; when the count moved
// during the call the error is reported without touching the component, which may be freed.
inline std::uint64_t g_componentDeaths = 0;

void LogHookError(const Component* component, const ComponentType& type, const char* hook,
                  const std::exception* error);

// Runs one hook; an error is logged here, naming the hook and the object, and the caller goes on.
// `type` is the component's, passed by callers that have it at hand so the call reads nothing more of the
// component than the hook itself does.
template <class F>
void CallHook(Component& component, const ComponentType& type, const char* hook, F&& call) {
    const std::uint64_t deaths = g_componentDeaths;
    try {
        call();
    } catch (const std::exception& e) {
        LogHookError(g_componentDeaths == deaths ? &component : nullptr, type, hook, &e);
    } catch (...) {
        if (!std::current_exception()) throw; // LuaJIT unwinding to its pcall (a foreign exception)
        LogHookError(g_componentDeaths == deaths ? &component : nullptr, type, hook, nullptr);
    }
}

template <class F> void CallHook(Component& component, const char* hook, F&& call) {
    CallHook(component, component.type(), hook, std::forward<F>(call));
}

} // namespace Engine::detail
