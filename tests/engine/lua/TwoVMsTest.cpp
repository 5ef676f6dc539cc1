// Two VMs in one process, each with its own binding: calls into them interleave, even nested, and closing
// one leaves the other whole.
#include "engine/lua/LuaBind.h"
#include "engine/lua/LuaEntry.h"
#include "engine/lua/LuaVM.h"
#include "engine/scene/GameObject.h"
#include "support/PlayerFixture.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>

using namespace Engine;

namespace {

class TwoVMsTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        a = std::make_unique<Lua::VM>();
        b = std::make_unique<Lua::VM>();
    }
    void TearDown() override {
        a.reset();
        b.reset();
        PlayerFixture::TearDown();
    }
    static std::string String(Lua::VM& vm, const std::string& code) {
        vm.Run(code, "test", 1);
        lua_State* L = vm.state();
        std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : luaL_typename(L, -1);
        lua_pop(L, 1);
        return s;
    }
    // other(code): runs `code` in the other VM from inside a call of this one and returns its text.
    static int RunInOther(lua_State* L) {
        auto* other = static_cast<Lua::VM*>(lua_touserdata(L, lua_upvalueindex(1)));
        const std::string text = String(*other, luaL_checkstring(L, 1));
        lua_pushlstring(L, text.data(), text.size());
        return 1;
    }
    static void Link(Lua::VM& from, Lua::VM& to) {
        lua_pushlightuserdata(from.state(), &to);
        lua_pushcclosure(from.state(), &Lua::Entry<RunInOther>, 1);
        lua_setglobal(from.state(), "other");
    }

    std::unique_ptr<Lua::VM> a, b;
};

TEST_F(TwoVMsTest, CallsInterleaveAndEachVMKeepsItsOwnBinding) {
    Link(*a, *b);
    Link(*b, *a);
    GameObject* go = GameObject::Create("shared");
    for (Lua::VM* vm : {a.get(), b.get()}) {
        Lua::PushObject(vm->state(), go);
        lua_setglobal(vm->state(), "go");
    }
    a->Run("name = 'A' v = Vector3(1, 2, 3)", "test");
    b->Run("name = 'B' v = Vector3(4, 5, 6)", "test");
    // Alternating calls through the numeric shortcut, the general path, setters and value types.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(String(*a, "return Mathf.Lerp(0, v.x, 1) + (v * 2).y"), "5");
        EXPECT_EQ(String(*b, "go.name = name .. 'x' return go.name .. (v + v).z"), "Bx12");
        EXPECT_EQ(String(*a, "go.name = name return go.name .. tostring(go.transform.position.x)"), "A0");
    }
    // Nested: A calls into B, which calls back into A, each with its own values and errors.
    EXPECT_EQ(String(*a, "return name .. other(\"return name .. other('return name .. v.y') .. v.y\")"),
              "ABA25");
    EXPECT_EQ(String(*a, "local ok, e = pcall(other, 'return Vector3.Nope()') return tostring(ok)"), "false");
    EXPECT_EQ(String(*b, "return tostring(IsNull(go)) .. name"), "falseB");

    // Closing one leaves the other's binding intact.
    a.reset();
    EXPECT_EQ(String(*b, "return Mathf.Lerp(0, v.x, 1) .. go.name .. (v - Vector3(1, 1, 1)).x"), "4A3");
    Object::DestroyImmediate(go);
    EXPECT_EQ(String(*b, "return tostring(go:IsNull())"), "true");
    a = std::make_unique<Lua::VM>();
    EXPECT_EQ(String(*a, "return Mathf.Lerp(0, 2.5, 1) + Vector3(1, 0, 0).magnitude"), "3.5");
}

} // namespace
