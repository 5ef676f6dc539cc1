#pragma once

#include "engine/loop/Coroutine.h"
#include "engine/scene/Behaviour.h"

#include <string>

namespace Engine::Lua {
class VM;
}

namespace Game {

class LuaManager;

// Development reloading of script modules (`tankclient --lua-source DIR --watch`). A VM built while the
// setting "lua.watch" is on remembers every module that `require` served from a source file; at the end of
// every frame the component looks at those files once and reloads the modules whose file changed, in the
// order they were first required. A reload runs the new chunk as `require` would, puts its value in
// `package.loaded`, then calls `new:OnReload(old, name)` when the new value is a table with that function.
// Any error on the way (compile, top level, OnReload) is logged naming the file and line and the old value
// stays in `package.loaded`; a deleted or emptied file is a warning and the loaded module stays.
class SourceWatcher : public Engine::Behaviour {
public:
    // True when "lua.watch" is set: VMs made now track their source modules.
    static bool Enabled();
    // Makes `vm` track the modules it loads from source files (LuaManager::CreateVM calls it when Enabled).
    static void Install(Engine::Lua::VM& vm);
    // Reloads the changed modules of `manager`'s VM, if it tracks any. Returns how many reloaded.
    static int ReloadChanged(LuaManager& manager);

    void Start() override;

private:
    static Engine::Coroutine Watch();
};

} // namespace Game
