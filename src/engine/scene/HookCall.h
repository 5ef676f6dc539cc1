#pragma once

#include "engine/core/Debug.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

#include <exception>
#include <string>

namespace Engine::detail {

void LogHookError(const Component& component, const char* hook, const std::exception* error);

// Runs one hook; an error is logged here, naming the hook and the object, and the caller goes on.
template <class F> void CallHook(Component& component, const char* hook, F&& call) noexcept {
    try {
        call();
    } catch (const std::exception& e) {
        LogHookError(component, hook, &e);
    } catch (...) {
        LogHookError(component, hook, nullptr);
    }
}

} // namespace Engine::detail
