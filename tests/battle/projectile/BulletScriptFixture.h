#pragma once

// The shot scenes with a Lua VM, made anew for every test and every fresh row.
#include "BulletTestFixture.h"

#include "engine/lua/LuaVM.h"

#include <lua.hpp>

#include <memory>
#include <string>

class BulletScriptFixture : public BulletFixture {
protected:
    void SetUp() override {
        BulletFixture::SetUp();
        vm = std::make_unique<Engine::Lua::VM>();
    }
    void TearDown() override {
        vm.reset();
        BulletFixture::TearDown();
    }
    void Fresh() {
        vm.reset();
        BulletFixture::Fresh();
        vm = std::make_unique<Engine::Lua::VM>();
    }
    // The chunk's first result as text.
    std::string String(const std::string& code) {
        vm->Run(code, "test", 1);
        lua_State* L = vm->state();
        std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<not a string>";
        lua_pop(L, 1);
        return s;
    }

    std::unique_ptr<Engine::Lua::VM> vm;
};
