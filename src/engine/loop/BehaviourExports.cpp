// Behaviour as scripts see it. Declared here, with the frame loop, because a script's routine (a Lua
// coroutine or an enumerator table) runs on the loop's scheduler.
#include "engine/loop/Coroutine.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/Behaviour.h"

#include <stdexcept>

namespace Engine {
namespace R = Reflect;

namespace {

// A script routine as the behaviour's own coroutine: it runs at once up to its first wait, and its steps
// wait as it yields.
Coroutine RunScriptRoutine(std::shared_ptr<IEnumerator> routine) {
    co_await YieldInstruction::WaitFor(std::move(routine));
}

} // namespace

ENGINE_DECLARE(Behaviour) {
    // What StartCoroutine returns, for StopCoroutine.
    R::Value<CoroutineHandle>("Engine.Coroutine").Constructor<>();
    R::Class<Behaviour>("Engine.Behaviour")
        .Base<Component>()
        .NoFactory()
        .Property<&Behaviour::enabled, &Behaviour::SetEnabled>("enabled")
        .Property<&Behaviour::isActiveAndEnabled>("isActiveAndEnabled")
        .Method("StartCoroutine",
                [](Behaviour& b, std::shared_ptr<IEnumerator> routine) {
                    if (!routine) throw std::invalid_argument("routine is nil");
                    return StartCoroutine(b, RunScriptRoutine(std::move(routine)));
                },
                {"routine"})
        .Method("StopCoroutine", [](Behaviour& b, CoroutineHandle handle) { StopCoroutine(b, handle); },
                {"handle"})
        .Method<&Behaviour::StopAllCoroutines>("StopAllCoroutines");
}

} // namespace Engine
