/*
 * Checks that script functions can be stored in host delegates and called from C++. A probe type
 * exposes static fields to Lua; the tests assign functions to them from a chunk, call them from
 * the host with a table as self, and look at what the script saw or what came back. Errors inside
 * the script must reach the host as Lua::ScriptError.
 */
#include "engine/lua/LuaFixture.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/GameObject.h"
#include "script/Callbacks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Engine;

namespace {

// Holds the scripts' own delegates, as a host field of these types would.
struct DelegateProbe {
    static inline Game::LuaCall call;
    static inline Game::LuaNew make;
    // Hands a table the host holds back to the script.
    static inline std::shared_ptr<Game::LuaTable> kept;
};

ENGINE_DECLARE(DelegateProbe) {
    Reflect::Static<DelegateProbe>("Test.DelegateProbe")
        .StaticField<&DelegateProbe::call>("call")
        .StaticField<&DelegateProbe::make>("make")
        .StaticField<&DelegateProbe::kept>("kept");
}

class DelegatesTest : public LuaFixture {
protected:
    // The probe's fields are static and would carry script functions and a table into the next
    // test. They are dropped before the base class takes its own state down.
    void TearDown() override {
        DelegateProbe::call = nullptr;
        DelegateProbe::make = nullptr;
        DelegateProbe::kept = nullptr;
        LuaFixture::TearDown();
    }
    // Wraps the global of that name as the table type the delegates take. The script sees the very
    // same table, which is why self == obj holds below.
    std::shared_ptr<Game::LuaTable> Table(const char* global) {
        return std::make_shared<Game::LuaTable>(vm->GlobalTable(global));
    }
};

TEST_F(DelegatesTest, LuaCallGetsItsTableAndParameters) {
    Run("obj = { name = 'tank' } "
        "function handler(self, param) "
        "  seen = self.name .. ':' .. param.Count .. ':' .. param[0] .. '+' .. param[1] .. '=' .. "
        "(param[0] + param[1]) .. ':' .. tostring(self == obj) end "
        "DelegateProbe.call = handler");
    ASSERT_TRUE(DelegateProbe::call);
    // The parameters reach Lua as a host list: indexed from 0 and measured by Count. With 2 and 40
    // the handler writes the count 2, then 2+40=42, so the numbers take part in arithmetic.
    DelegateProbe::call(Table("obj"), {Reflect::Any(2), Reflect::Any(40)});
    EXPECT_EQ(String("return seen"), "tank:2:2+40=42:true");
    // General objects keep their kind: strings stay strings, objects arrive as references.
    Run("function handler(self, param) seen = type(param[0]) .. type(param[1]) .. param[2].name end "
        "DelegateProbe.call = handler");
    GameObject* go = GameObject::Create("turret");
    DelegateProbe::call(Table("obj"), {Reflect::Any("2"), Reflect::Any(true), Reflect::Any(go)});
    EXPECT_EQ(String("return seen"), "stringbooleanturret");
    // The script reads its own function back.
    EXPECT_TRUE(Bool("return DelegateProbe.call == handler"));
    Run("DelegateProbe.call = function() error('bad call') end");
    // The call has no return value to report failure with, so the script's error must come out as
    // an exception.
    EXPECT_THROW(DelegateProbe::call(Table("obj"), {}), Lua::ScriptError);
}

TEST_F(DelegatesTest, LuaNewResultsConvertToATable) {
    Run("proto = { kind = 'proto' }");
    struct Case {
        const char* function;
        // Left null in the rows that expect an error, which leave the loop before this field is
        // read.
        const char* seen; // the result's kind as the script sees it; "" for none
        const char* error;
    };
    const Case cases[] = {
        {"function(self) return { base = self.kind } end", "proto", nullptr},
        {"function(self) return self end", "self", nullptr},
        {"function(self) return nil end", "", nullptr},
        {"function(self) end", "", nullptr},
        {"function(self) return 42 end", nullptr, "LuaTable expected, got number"},
        {"function(self) error('cannot build') end", nullptr, "cannot build"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        Run(std::string("DelegateProbe.make = ") + c.function);
        ASSERT_TRUE(DelegateProbe::make);
        if (c.error) {
            try {
                DelegateProbe::make(Table("proto"));
                // Reached when the call returns normally. FAIL leaves the test function, so a
                // missing error ends the whole table of cases.
                FAIL() << "no error";
            } catch (const Lua::ScriptError& e) {
                EXPECT_NE(e.message().find(c.error), std::string::npos) << e.message();
            }
            continue;
        }
        DelegateProbe::kept = DelegateProbe::make(Table("proto"));
        // An empty string means the function gave nil or nothing at all, and both must convert to
        // a null table.
        if (!*c.seen) {
            EXPECT_FALSE(DelegateProbe::kept);
            continue;
        }
        ASSERT_TRUE(DelegateProbe::kept);
        // What the host got back is the script's own table.
        EXPECT_EQ(String("local t = DelegateProbe.kept "
                         "return t == proto and 'self' or t.base"),
                  c.seen);
    }
}

} // namespace
