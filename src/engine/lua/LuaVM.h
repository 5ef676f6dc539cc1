#pragma once

#include "engine/reflect/TypeInfo.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct lua_State;

namespace Engine::Lua {

// A script error raised to host code: the script's message and the trace the error handler added.
class ScriptError : public std::runtime_error {
public:
    ScriptError(std::string message, std::string trace);
    const std::string& message() const { return _message; }
    const std::string& trace() const { return _trace; }

private:
    std::string _message;
    std::string _trace;
};

// Shared by a VM and every handle into it; `L` is null once the VM is closed.
struct VMLink {
    lua_State* L = nullptr;
    int handler = -2; // registry reference of the error handler, for callers that push it on every call
};

// A registry reference to a script value (table, function), released when the last holder goes.
class LuaRef {
public:
    LuaRef() = default;
    // Takes the value on top of the stack (pops it).
    LuaRef(lua_State* L, std::shared_ptr<VMLink> link);
    LuaRef(const LuaRef&) = delete;
    LuaRef& operator=(const LuaRef&) = delete;
    ~LuaRef();

    // Pushes the value; false (nothing pushed) when the VM is gone.
    bool Push() const;
    lua_State* state() const { return _link ? _link->L : nullptr; }
    const VMLink* link() const { return _link.get(); }
    int ref() const { return _ref; }
    bool valid() const { return _link && _link->L && _ref >= 0; }

private:
    std::shared_ptr<VMLink> _link;
    int _ref = -2;
};

// One LuaJIT state with the standard libraries, every declared type bound, `print` sent to the engine log
// and an error handler that adds a trace. Main thread only.
class VM {
public:
    VM();
    ~VM();
    VM(const VM&) = delete;
    VM& operator=(const VM&) = delete;

    lua_State* state() const { return _L; }
    const std::shared_ptr<VMLink>& link() const { return _link; }
    static VM* From(lua_State* L);

    // Loads a chunk (source text or bytecode) and leaves it on the stack; throws ScriptError.
    void Load(std::string_view chunk, std::string_view chunkName);
    // Runs a chunk; `results` values are left on the stack (LUA_MULTRET: all). Throws ScriptError.
    void Run(std::string_view chunk, std::string_view chunkName, int results = 0);
    // Calls the function below `args` arguments through the error handler; throws ScriptError with the
    // stack restored to where the function was.
    void Call(int args, int results);

    // A `require` searcher tried after package.preload: gets the module name (it may rewrite it into the
    // chunk name), returns the chunk or nothing.
    using Loader = std::function<std::optional<std::string>(std::string& name)>;
    void AddLoader(Loader loader);
    // `require(name)` runs `open` (package.preload).
    void AddBuiltin(const char* name, int (*open)(lua_State*));

    // Periodic housekeeping: a bounded step of the incremental collector. The collector's work is spread
    // over frames: each frame's first call into the scripts gives it a slice of kFrameBudgetUs
    // (CollectorFrameStep), and between slices it waits, unless the scripts allocate a heap's worth first;
    // no call costs a whole collection, however large the heap. Host objects the scripts let go of are
    // released as the cycles pass.
    void Tick();

    // Each frame's slice of collector time, in microseconds; the growth (bytes) allowed between slices
    // at least, beyond what lives, before the collector steps by itself.
    static constexpr int kFrameBudgetUs = 250;
    static constexpr int kGcCatchUp = 2; // the slice's multiple while the heap is well past what lives
    static constexpr std::size_t kGcMinGrowth = 8u << 20;

    // A global table, or null when absent.
    std::shared_ptr<Reflect::ScriptTable> GlobalTable(const char* name);

private:
    friend struct LoaderAccess;
    lua_State* _L = nullptr;
    std::shared_ptr<VMLink> _link;
    std::vector<Loader> _loaders;
};

// The error handler on the stack top: message plus trace.
int PushErrorHandler(lua_State* L);
// Turns a failed pcall's error value into a ScriptError (pops it).
ScriptError PopError(lua_State* L);

} // namespace Engine::Lua
