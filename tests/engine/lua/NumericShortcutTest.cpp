// Static functions of plain numbers enter through a shortcut of their own; whatever it declines, and
// every error it meets, must come out as the general path would have it, wherever the call is made from.
#include "LuaFixture.h"

#include "engine/core/StepProfile.h"
#include "engine/reflect/Declare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

using namespace Engine;
namespace R = Engine::Reflect;

namespace {

struct Shortcut {
    static inline double noted = 0;
    static double Half(double v) { return v / 2; }
    static float Root(float v) {
        if (v < 0) throw std::domain_error("Shortcut.Root: no root of a negative number");
        return std::sqrt(v);
    }
    static double Sum3(double a, double b, double c) { return a + b + c; }
    static bool Positive(double v) { return v > 0; }
    static void Note(double v) { noted = v; }
};

} // namespace

ENGINE_DECLARE(NumericShortcutTestTypes) {
    R::Static<Shortcut>("Test.Shortcut")
        .Static<&Shortcut::Half>("Half")
        .Static<&Shortcut::Root>("Root")
        .Static<&Shortcut::Sum3>("Sum3")
        .Static<&Shortcut::Positive>("Positive")
        .Static<&Shortcut::Note>("Note")
        // A general parameter, as GameUtil.Float has it: the number overload is the shortcut's, the others
        // are chosen the general way.
        .Static("Text", [](double v) { return v + 1; }, {"o"})
        .Static("Text", [](std::string v) { return static_cast<double>(v.size()); }, {"o"})
        .Static("Text", [](bool v) { return v ? 100.0 : 200.0; }, {"o"});
}

namespace {

class NumericShortcutTest : public LuaFixture {};

// Each call runs at the top level, inside a coroutine, inside a script function a library C function
// calls, and in a loop the JIT compiles (the last iteration's value is the one compared).
const char* const kPlaces[] = {
    "return (%s)",
    "return select(2, assert(coroutine.resume(coroutine.create(function() return (%s) end))))",
    "return (string.gsub('x', 'x', function() return tostring(%s) end))",
    "local r for i = 1, 200 do r = (%s) end return r",
};

std::string At(const char* place, const std::string& call) {
    std::string code = place;
    code.replace(code.find("%s"), 2, call);
    return code;
}

TEST_F(NumericShortcutTest, ResultsAreTheFunctionsWhereverTheCallComesFrom) {
    struct Case {
        const char* call;
        const char* result; // as lua_tostring gives it
    };
    const Case cases[] = {
        {"Shortcut.Half(3)", "1.5"},
        {"Shortcut.Root(16)", "4"},
        {"Shortcut.Sum3(1, 2, 3.5)", "6.5"},
        {"tostring(Shortcut.Positive(2)) .. tostring(Shortcut.Positive(-2))", "truefalse"},
        {"select('#', Shortcut.Note(7)) .. ' ' .. Shortcut.Half(1)", "0 0.5"},
        {"Shortcut.Text(1)", "2"},
        {"Shortcut.Text('abcd')", "4"},
        {"Shortcut.Text(true)", "100"},
        {"Shortcut.Half(1 / 0)", "inf"},
    };
    for (const char* place : kPlaces)
        for (const Case& c : cases) {
            const std::string code = At(place, c.call);
            SCOPED_TRACE(code);
            EXPECT_EQ(String(code), c.result);
        }
    EXPECT_EQ(Shortcut::noted, 7);
    // The shortcut's entries carry no upvalue (the general closures do): the calls above went through it.
    EXPECT_TRUE(Bool("return debug.getupvalue(Shortcut.Half, 1) == nil and "
                     "debug.getupvalue(Shortcut.Sum3, 1) == nil"));
}

TEST_F(NumericShortcutTest, WhatTheShortcutDeclinesIsReportedAsTheGeneralPathReportsIt) {
    struct Case {
        const char* call;
        const char* message;
    };
    const Case cases[] = {
        {"Shortcut.Half('3')", "bad argument #1 to Shortcut.Half (number expected, got string)"},
        {"Shortcut.Half(nil)", "bad argument #1 to Shortcut.Half (number expected, got nil)"},
        {"Shortcut.Half({})", "bad argument #1 to Shortcut.Half (number expected, got table)"},
        {"Shortcut.Half()", "Shortcut.Half takes 1 argument(s), got 0"},
        {"Shortcut.Half(1, 2)", "Shortcut.Half takes 1 argument(s), got 2"},
        {"Shortcut.Sum3(1, 2)", "Shortcut.Sum3 takes 3 argument(s), got 2"},
        {"Shortcut.Sum3(1, 2, '3')", "bad argument #3 to Shortcut.Sum3 (number expected, got string)"},
        {"Shortcut.Root(-1)", "Shortcut.Root: no root of a negative number"},
        {"Shortcut.Text({})", "no overload of Shortcut.Text takes (table)"},
    };
    for (const char* place : kPlaces)
        for (const Case& c : cases) {
            const std::string code = At(place, c.call);
            SCOPED_TRACE(code);
            const std::string got = Error(code);
            EXPECT_NE(got.find(c.message), std::string::npos) << got;
        }
    // A host error is an ordinary Lua error, caught where the script catches it, and the VM goes on.
    EXPECT_EQ(String("local ok, e = pcall(Shortcut.Root, -4) return tostring(ok) .. ' ' .. e"),
              "false Shortcut.Root: no root of a negative number");
    EXPECT_EQ(String("local n = 0 for i = 1, 300 do if pcall(Shortcut.Root, i % 2 == 0 and -1 or 1) then "
                     "n = n + 1 end end return n"),
              "150");
    EXPECT_EQ(Number("return Shortcut.Half(8)"), 4);
}

// With a step profile installed the shortcut charges its time to the host, as every other host function
// does, and answers the same.
TEST_F(NumericShortcutTest, AnInstalledProfileChangesNoResultOrError) {
    StepProfile profile;
    StepProfile::current = &profile;
    profile.inFixed = true;
    const std::string half = String("return tostring(Shortcut.Half(5))");
    const std::string error = Error("Shortcut.Root(-1)");
    const std::string declined = Error("Shortcut.Half('x')");
    profile.inFixed = false;
    StepProfile::current = nullptr;
    EXPECT_EQ(half, "2.5");
    EXPECT_EQ(error, "Shortcut.Root: no root of a negative number");
    EXPECT_NE(declined.find("bad argument #1 to Shortcut.Half"), std::string::npos) << declined;
    EXPECT_FALSE(profile.inScript) << "every crossing was undone";
}

} // namespace
