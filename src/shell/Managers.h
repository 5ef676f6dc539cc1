#pragma once

#include "engine/core/Ref.h"
#include "engine/scene/GameObject.h"
#include "shell/IApplicationCallback.h"
#include "shell/IBehaviorCallback.h"

#include <memory>

namespace Game {

class ResourceManager;
class AudioManager;
class LuaManager;
class NetManager;
class InputManager;

// Static registry of the singleton managers and the two frame-loop callbacks. Every slot starts empty; the
// frame loop reads the callback slots afresh on every event.
class Managers {
public:
    Managers() = delete;

    static inline Engine::Ref<Engine::GameObject> GameManager; // for the scripts; the host never touches it
    static inline Engine::Ref<Game::ResourceManager> ResourceManager;
    static inline Engine::Ref<Game::AudioManager> AudioManager;
    static inline Engine::Ref<Game::LuaManager> LuaManager;
    static inline Engine::Ref<Game::NetManager> NetManager;
    static inline Engine::Ref<Game::InputManager> InputManager;
    static inline std::shared_ptr<IApplicationCallback> ApplicationCallback;
    static inline std::shared_ptr<IBehaviorCallback> BehaviorCallback;
};

} // namespace Game
