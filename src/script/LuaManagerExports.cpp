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
        .Method<&L::LoadCoroutine>("LoadCoroutine", {"to_yield", "callback"});
}

} // namespace Game
