// A script value the host reads part way (a list or map whose later element does not fit) fails with an
// error naming the member, and what was read before the bad element is released, on every path that reads.
#include "LuaFixture.h"

#include "engine/reflect/Declare.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Engine;
namespace R = Engine::Reflect;

namespace {

// A value whose host copies count.
struct CountedValue {
    static inline int alive = 0;
    float v = 0;
    CountedValue() { ++alive; }
    CountedValue(const CountedValue& o) : v(o.v) { ++alive; }
    CountedValue& operator=(const CountedValue&) = default;
    ~CountedValue() { --alive; }
};

struct CountedHolder {
    std::vector<CountedValue> list;
    std::map<int, CountedValue> map;
    void TakeList(std::vector<CountedValue> l) { list = std::move(l); }
    void TakeMap(std::map<int, CountedValue> m) { map = std::move(m); }
};

ENGINE_DECLARE(PartialReadTestTypes) {
    R::Value<CountedValue>("Test.CountedValue").Constructor<>().Field<&CountedValue::v>("v");
    R::Record<CountedHolder>("Test.CountedHolder")
        .Constructor<>()
        .Field<&CountedHolder::list>("list")
        .Field<&CountedHolder::map>("map")
        .Method<&CountedHolder::TakeList>("TakeList")
        .Method<&CountedHolder::TakeMap>("TakeMap");
}

TEST(PartialRead, WhatWasReadBeforeTheBadElementIsReleased) {
    struct Case {
        const char* name;
        const char* code;
        const char* error;
    };
    // The bad element comes third: two values are read before it.
    const Case cases[] = {
        {"list field", "h.list = { CountedValue(), CountedValue(), 'x' }",
         "bad value for CountedHolder.list"},
        {"map field", "h.map = { CountedValue(), CountedValue(), 'x' }", "bad value for CountedHolder.map"},
        {"list argument", "h:TakeList({ CountedValue(), CountedValue(), 'x' })",
         "bad argument #1 to CountedHolder:TakeList"},
        {"map argument", "h:TakeMap({ CountedValue(), CountedValue(), 'x' })",
         "bad argument #1 to CountedHolder:TakeMap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player;
        Lua::VM vm;
        vm.Run("h = CountedHolder()", "setup");
        const int before = CountedValue::alive;
        try {
            vm.Run(c.code, "case");
            ADD_FAILURE() << "no error";
        } catch (const Lua::ScriptError& e) {
            EXPECT_NE(e.message().find(c.error), std::string::npos) << e.message();
        }
        EXPECT_EQ(CountedValue::alive, before) << "values read before the bad element are still alive";
    }
}

} // namespace
