#pragma once

#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

namespace Engine::LuaModules {

// A bad argument or bad data; becomes a Lua error at the module's entry point.
class ModuleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A whole number as Lua hands it over: a number, or a 64-bit integer of the ffi library.
struct WholeNumber {
    bool negative = false;
    std::uint64_t magnitude = 0;

    bool FitsSigned(int bits) const;
    bool FitsUnsigned(int bits) const;
    // Two's complement bits of the value (meaningful when it fits either form of 64 bits).
    std::uint64_t Bits() const { return negative ? ~magnitude + 1 : magnitude; }
    std::int64_t AsSigned() const { return static_cast<std::int64_t>(Bits()); }
};

// Reads the value at `index` as a whole number; `what` names it in the error.
WholeNumber ToWholeNumber(lua_State* L, int index, const std::string& what);

// Pushes a number when it is exactly representable as a double, otherwise a boxed ffi int64_t/uint64_t.
void PushInt64(lua_State* L, std::int64_t value);
void PushUInt64(lua_State* L, std::uint64_t value);

// Loads the ffi helpers of this state once; the module openers call it.
void OpenInt64Support(lua_State* L);

const char* TypeName(lua_State* L, int index);

// Runs a module function: a C++ exception becomes a Lua error raised after every C++ object of the call is
// gone, so none crosses a Lua frame whatever unwinding LuaJIT uses. Bodies use raw table access only.
template <int (*Body)(lua_State*)> int Entry(lua_State* L) {
    char message[1024];
    message[0] = '\0';
    bool failed = false;
    int results = 0;
    try {
        results = Body(L);
    } catch (const std::exception& e) {
        std::snprintf(message, sizeof message, "%s", e.what());
        failed = true;
    } catch (...) {
        // A Lua error raised by the API inside the body (out of memory) is LuaJIT's own unwinding, a foreign
        // exception: it must go on to its pcall.
        if (!std::current_exception()) throw;
        std::snprintf(message, sizeof message, "unexpected error");
        failed = true;
    }
    if (failed) {
        lua_pushstring(L, message);
        return lua_error(L);
    }
    return results;
}

} // namespace Engine::LuaModules
