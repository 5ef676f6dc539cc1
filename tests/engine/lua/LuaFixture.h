#pragma once

#include "engine/lua/LuaVM.h"
#include "support/PlayerFixture.h"

#include <lua.hpp>

#include <memory>
#include <string>

// A player and a fresh VM per test; helpers run a chunk and read its first result.
class LuaFixture : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        vm = std::make_unique<Engine::Lua::VM>();
    }
    void TearDown() override {
        vm.reset();
        PlayerFixture::TearDown();
    }
    lua_State* L() const { return vm->state(); }

    void Run(const std::string& code) { vm->Run(code, "test"); }
    std::string String(const std::string& code) {
        vm->Run(code, "test", 1);
        std::string s =
            lua_isstring(L(), -1) ? lua_tostring(L(), -1) : std::string("<") + luaL_typename(L(), -1) + ">";
        lua_pop(L(), 1);
        return s;
    }
    double Number(const std::string& code) {
        vm->Run(code, "test", 1);
        double d = lua_tonumber(L(), -1);
        lua_pop(L(), 1);
        return d;
    }
    bool Bool(const std::string& code) {
        vm->Run(code, "test", 1);
        bool b = lua_toboolean(L(), -1) != 0;
        lua_pop(L(), 1);
        return b;
    }
    // The message of the error the code raises ("" when it does not).
    std::string Error(const std::string& code) {
        try {
            Run(code);
        } catch (const Engine::Lua::ScriptError& e) {
            return e.message();
        }
        return "";
    }

    std::unique_ptr<Engine::Lua::VM> vm;
};
