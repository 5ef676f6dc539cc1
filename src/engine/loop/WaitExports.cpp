// The wait instructions under the names scripts build them by: WaitForSeconds(1.5) is
// YieldInstruction.WaitForSeconds(1.5), and goes wherever a wait instruction is taken.
#include "engine/loop/Coroutine.h"
#include "engine/reflect/Declare.h"

namespace Engine {
namespace R = Reflect;

namespace {

// Each wait gets its own type so that it can be registered under its own name with its own
// constructor. The struct adds no fields, so copying it as a plain YieldInstruction loses nothing.
struct ScriptWaitForSeconds : YieldInstruction {
    explicit ScriptWaitForSeconds(float seconds) : YieldInstruction(WaitForSeconds(seconds)) {}
};
struct ScriptWaitForSecondsRealtime : YieldInstruction {
    explicit ScriptWaitForSecondsRealtime(float seconds)
        : YieldInstruction(WaitForSecondsRealtime(seconds)) {}
};
struct ScriptWaitForFixedUpdate : YieldInstruction {
    ScriptWaitForFixedUpdate() : YieldInstruction(WaitForFixedUpdate()) {}
};
struct ScriptWaitForEndOfFrame : YieldInstruction {
    ScriptWaitForEndOfFrame() : YieldInstruction(WaitForEndOfFrame()) {}
};

} // namespace

// Declaring the base is what lets these values pass as a YieldInstruction argument: the Lua
// binding tests IsA against the parameter's type and then casts to it.
ENGINE_DECLARE(WaitExports) {
    R::Value<ScriptWaitForSeconds>("Engine.WaitForSeconds").Base<YieldInstruction>().Constructor<float>();
    R::Value<ScriptWaitForSecondsRealtime>("Engine.WaitForSecondsRealtime")
        .Base<YieldInstruction>()
        .Constructor<float>();
    // The empty constructor list means a script calls this with no arguments; passing one is
    // reported as a wrong argument count.
    R::Value<ScriptWaitForFixedUpdate>("Engine.WaitForFixedUpdate").Base<YieldInstruction>().Constructor<>();
    R::Value<ScriptWaitForEndOfFrame>("Engine.WaitForEndOfFrame").Base<YieldInstruction>().Constructor<>();
}

} // namespace Engine
