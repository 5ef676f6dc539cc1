// Main as scripts and content see it.
#include "engine/reflect/Declare.h"
#include "engine/scene/GameObject.h"
#include "shell/Main.h"

namespace Game {

// The quoted names are what scripts bind to, so a C++ member may be renamed freely as long as its
// string stays. YieldAndCallback is registered twice under one name, told apart by the type of
// `to_yield`.
ENGINE_DECLARE(Main) {
    Engine::Reflect::Class<Main>("Game.Main")
        .Base<Engine::Behaviour>()
        .Factory([](void* gameObject) -> void* {
            // The cast from void* checks nothing, so the caller must pass a GameObject. The result
            // leaves as a plain Main* turned into void*, and has to be cast back to exactly that
            // type.
            return static_cast<Engine::GameObject*>(gameObject)->AddComponent<Main>();
        })
        .Property<&Engine::Behaviour::enabled, &Engine::Behaviour::SetEnabled>("enabled")
        .Authored()
        .Field<&Main::AudioListener>("AudioListener")
        .Property<&Main::FPS>("FPS")
        .Method<&Main::EnableAudioListener>("EnableAudioListener")
        .Method<&Main::DisableAudioListener>("DisableAudioListener")
        .Method<&Main::YieldAndCallback>("YieldAndCallback", {"to_yield", "callback"})
        // nil (the next frame), a Lua coroutine or an enumerator table, as well as a wait instruction.
        .Method(
            "YieldAndCallback",
            [](Main& main, std::shared_ptr<Engine::IEnumerator> to_yield, std::function<void()> callback) {
                // A null enumerator becomes a one-frame wait instead of reaching WaitFor.
                main.YieldAndCallback(to_yield ? Engine::YieldInstruction::WaitFor(std::move(to_yield))
                                               : Engine::YieldInstruction::NextFrame(),
                                      std::move(callback));
            },
            {"to_yield", "callback"})
        .Property<&Main::PushTestDone>("PushTestDone")
        .Method<&Main::StartUpdate>("StartUpdate")
        .Method<&Main::StartMain>("StartMain");
}

} // namespace Game
