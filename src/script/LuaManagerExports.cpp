// The script VM manager as scripts see it.
#include "engine/reflect/Declare.h"
#include "script/LuaManager.h"

namespace Game {

namespace R = Engine::Reflect;

ENGINE_DECLARE(LuaManagerExports) {
    using L = LuaManager;
    R::Class<L>("Game.LuaManager")
        .Base<Engine::Behaviour>()
        .NoFactory()
        .StaticField<&L::LastGCTime>("LastGCTime")
        .StaticField<&L::GCInterval>("GCInterval")
        .Method<&L::StartLuaVM>("StartLuaVM")
        .Method<&L::StopLuaVM>("StopLuaVM")
        .Method<&L::LoadScriptBundle>("LoadScriptBundle")
        .Static<&L::LoadScriptBundleEx>("LoadScriptBundleEx", {"indexFilePath"})
        .Method<&L::LoadCoroutine>("LoadCoroutine", {"to_yield", "callback"})
        // nil (the next frame), a Lua coroutine or an enumerator table, as well as a wait instruction.
        .Method("LoadCoroutine",
                [](L& l, std::shared_ptr<Engine::IEnumerator> to_yield, std::function<void()> callback) {
                    return l.LoadCoroutine(to_yield ? Engine::YieldInstruction::WaitFor(std::move(to_yield))
                                                    : Engine::YieldInstruction::NextFrame(),
                                           std::move(callback));
                },
                {"to_yield", "callback"});
}

} // namespace Game
