/*
 * Runs short pieces of Lua against engine types and a few test types, and checks what crosses the
 * border: numbers, 64-bit integers, value types, object handles, callbacks, tables used as
 * interfaces, and errors. The test types are declared once through the reflection layer, and
 * scripts then reach them by name like the engine's own. Most cases are tables of a script and its
 * expected result or exact message. Script functions and tables are also stored in static C++
 * fields and called back from the host, so those fields are cleared at the end of the tests that
 * set them. Several tests compare the Lua stack height before and after.
 */
#include "LuaFixture.h"

#include "engine/core/LogCapture.h"
#include "engine/lua/LuaBind.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/reflect/Declare.h"
#include "engine/reflect/ScriptCall.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Engine;
using Engine::Lua::PushObject;
using Engine::Lua::ToInt64;
namespace R = Engine::Reflect;

namespace {

struct Probe {
    static std::int64_t Echo64(std::int64_t v) { return v; }
    static std::uint64_t EchoU64(std::uint64_t v) { return v; }
    static int Fail(int code) {
        throw std::out_of_range("code " + std::to_string(code) + " is out of range");
    }
    // Static, so a script function stored here outlives the test and its VM unless it is cleared.
    static inline std::function<int(int)> stored;
    static inline std::function<void(std::string)> onText;
    static inline std::function<int(const std::vector<int>&)> onList;
    // Gives -1 when nothing is stored, so an empty function is not called.
    static int CallStored(int x) { return stored ? stored(x) : -1; }
    static void Say(const std::string& text) {
        if (onText) onText(text);
    }
    static float Half(float v) { return v / 2; }
    static double Root(double v) {
        if (v < 0) throw std::domain_error("no root of a negative number");
        return std::sqrt(v);
    }
    // The two forms return different constants, so the result tells which overload the binding
    // chose.
    static int Kind(int) { return 1; }
    static int Kind(float) { return 2; }
    // Beside a boolean form, the number form keeps its shortcut; a boolean still reaches its own.
    static double Twice(double v) { return 2 * v; }
    // Answers -1 or -2, which doubling true or false as a number (2 or 0) could not give, so a
    // boolean sent to the wrong form is noticed.
    static double Twice(bool b) { return b ? -1 : -2; }
    // Returned as int, so a value that had been wrapped to 16 bits on the way in would show.
    static int Short(std::int16_t v) { return v; }
    // Host errors that name their function already.
    static int Parse(const std::string& text) {
        // The text starts with the name as scripts write it; the binding must recognise this and
        // not put the same prefix in front again.
        throw std::invalid_argument("Probe.Parse: text '" + text + "' is not a number");
    }
    static double Checked(double v) {
        throw std::domain_error("Probe.Checked: " + std::to_string(static_cast<int>(v)) + " is not allowed");
    }
    static int Byte(std::uint8_t v) { return v; }
};

// A record whose constructor and method name themselves in their errors.
struct Stamp {
    // Throws from the constructor, where the prefix is the type's name alone instead of type and
    // method.
    explicit Stamp(int day) {
        if (day > 28) throw std::out_of_range("Stamp: day " + std::to_string(day) + " is past February");
    }
    int Send(int length) {
        throw std::length_error("Stamp.Send: length " + std::to_string(length) + " is too long");
    }
};

// An interface scripts may implement.
struct Greeter {
    virtual ~Greeter() = default;
    virtual std::string Greet(const std::string& who) = 0;
};
// The C++ side of a script table that plays a Greeter: each virtual call is turned into a call of
// the table's function of the same name.
struct LuaGreeter : Greeter, R::ScriptBacked {
    // The pointer goes to the base as a copy and is moved into the member only afterwards. Bases
    // are initialised before members, so the base does not get an emptied pointer.
    explicit LuaGreeter(std::shared_ptr<R::ScriptTable> t) : ScriptBacked(t), table(std::move(t)) {}
    std::string Greet(const std::string& who) override {
        // Built on the first call and reused: the return type, then the parameter types. It must
        // match the C++ signature, since the arguments and the result travel as untyped pointers.
        static const R::FunctionSig sig{R::detail::TypeRefOf<std::string>(),
                                        {R::detail::TypeRefOf<std::string>()}};
        R::detail::ArgWriter<std::string> a(who);
        void* args[] = {a.Arg()};
        // Raw storage, because no string exists until the call has produced one. If the call
        // throws, nothing has to be destroyed here.
        alignas(std::string) unsigned char slot[sizeof(std::string)];
        table->Call("Greet", sig, args, slot);
        // Reads the slot as a string, so it may be reached only after Call has returned normally.
        return R::detail::TakeResult<std::string>(slot);
    }
    std::shared_ptr<R::ScriptTable> table;
};
struct GreeterHolder {
    static inline std::shared_ptr<Greeter> current;
    // Answers "nobody" when no greeter is set; otherwise it goes through the virtual call, so a
    // script table and a C++ object look the same from here.
    static std::string Ask(const std::string& who) { return current ? current->Greet(who) : "nobody"; }
};

// Declares the test types to the reflection layer. Scripts use the last part of the name, so
// Test.Probe is plain Probe in the code below.
ENGINE_DECLARE(BindingTestTypes) {
    // The casts pick one overload each, as the address of an overloaded function is ambiguous. Two
    // entries with the same script name form one overload set.
    R::Static<Probe>("Test.Probe")
        .Static<&Probe::Echo64>("Echo64")
        .Static<&Probe::EchoU64>("EchoU64")
        .Static<&Probe::Fail>("Fail")
        .StaticField<&Probe::stored>("stored")
        .StaticField<&Probe::onText>("onText")
        .StaticField<&Probe::onList>("onList")
        .Static<&Probe::CallStored>("CallStored")
        .Static<&Probe::Say>("Say")
        .Static<&Probe::Half>("Half")
        .Static<&Probe::Root>("Root")
        .Static<static_cast<int (*)(int)>(&Probe::Kind)>("Kind")
        .Static<static_cast<int (*)(float)>(&Probe::Kind)>("Kind")
        .Static<static_cast<double (*)(double)>(&Probe::Twice)>("Twice")
        .Static<static_cast<double (*)(bool)>(&Probe::Twice)>("Twice")
        .Static<&Probe::Short>("Short")
        .Static<&Probe::Parse>("Parse")
        .Static<&Probe::Checked>("Checked")
        .Static<&Probe::Byte>("Byte");
    R::Record<Stamp>("Test.Stamp").Constructor<int>().Method<&Stamp::Send>("Send");
    // Names the adapter to build when a script gives a plain table where a Greeter is expected.
    // This is what makes assigning a table to GreeterHolder.current possible.
    R::Record<Greeter>("Test.Greeter").ScriptAdapter<LuaGreeter>();
    R::Static<GreeterHolder>("Test.GreeterHolder")
        .StaticField<&GreeterHolder::current>("current")
        .Static<&GreeterHolder::Ask>("Ask");
}

class BindingTest : public LuaFixture {};

TEST_F(BindingTest, PrintGoesToTheLogInOrder) {
    LogCapture log;
    Debug::Log("host first");
    // Printed between two host messages, so the order of the three entries shows that print is not
    // held back. Its arguments are joined by tabs, as in standard Lua.
    Run("print('from', 'script', 3)");
    Debug::Log("host last");
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].message, "from\tscript\t3");
    EXPECT_EQ(entries[1].level, LogLevel::Info);
    EXPECT_EQ(entries[2].message, "host last");
}

TEST_F(BindingTest, VectorsAreValuesWithFieldsMethodsAndOperators) {
    struct Case {
        const char* code;
        double expected;
    };
    // Host lists count from 0 in scripts, also under pairs. In the loop over two keys the sum is
    // (0 + 1) + (10 + 3) + 2 = 16, where counting from 1 would give 36. The ray is built with
    // direction (0, 0, 2), yet its point at distance 3 has z = 3, so the direction is normalised.
    // Bounds take a size: a box of size 1 reaches 0.5 from its centre, so the ray from -5 hits
    // after 4.5.
    const Case cases[] = {
        {"return Vector3(1, 2, 3).y", 2},
        {"return Vector3.New(1, 2, 3).z", 3},
        {"return (Vector3(1, 2, 3) + Vector3(1, 1, 1)).x", 2},
        {"return (Vector3(1, 2, 3) * 2).z", 6},
        {"return (2 * Vector3(1, 2, 3)).y", 4},
        {"return (Vector3(2, 4, 6) / 2).y", 2},
        {"return (-Vector3(1, 2, 3)).x", -1},
        {"return Vector3(3, 4, 0).magnitude", 5},
        {"return Vector3.Dot(Vector3(1, 2, 3), Vector3(4, 5, 6))", 32},
        {"return Vector3.Cross(Vector3.up, Vector3.forward).x", 1},
        {"local v = Vector3(3, 4, 0) v:Normalize() return v.x", 0.6},
        {"local v = Vector3(1, 1, 1) v.x = 5 return v.x", 5},
        {"return Vector3.zero.x + Vector3.one.y", 1},
        {"return (Quaternion.Euler(0, 90, 0) * Vector3.forward).x", 1},
        {"return Rect(1, 2, 3, 4).xMax", 4},
        {"local r = Ray(Vector3.zero, Vector3(0, 0, 2)) return r:GetPoint(3).z", 3},
        {"local b = Bounds(Vector3.zero, Vector3.one) local hit, d = b:IntersectRay(Ray(Vector3(0, 0, -5), "
         "Vector3.forward)) return d",
         4.5},
        {"local b = Bounds(Vector3.zero, Vector3.one) b.center = Vector3(1, 0, 0) return b.max.x", 1.5},
        {"return AnimationCurve.Linear(0, 0, 1, 10):Evaluate(0.5)", 5},
        {"return Matrix4x4.TRS(Vector3(1, 2, 3), Quaternion.identity, "
         "Vector3.one):MultiplyPoint(Vector3.zero).z",
         3},
        {"return (Matrix4x4.Translate(Vector3(0, 1, 0)) * Matrix4x4.identity).m13", 1},
        {"return Color32(10, 20, 30, 255).g", 20},
        {"local c = AnimationCurve({ Keyframe(0, 1), Keyframe(2, 3) }) return c.keys[1].value + c.keys.Count",
         5},
        {"local keys = AnimationCurve({ Keyframe(0, 1), Keyframe(2, 3) }).keys local s = 0 "
         "for i, k in pairs(keys) do s = s + i * 10 + k.value end return s + #keys",
         16},
        {"local keys = AnimationCurve.Linear(0, 0, 1, 1).keys keys[0] = Keyframe(0, 5) "
         "return AnimationCurve(keys):Evaluate(0)",
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The tolerance is for float components: 0.6 has no exact float form.
        EXPECT_NEAR(Number(c.code), c.expected, 1e-5);
    }
    EXPECT_TRUE(Bool("return Vector3(1, 2, 3) == Vector3(1, 2, 3)"));
    EXPECT_FALSE(Bool("return Vector3(1, 2, 3) == Vector3(1, 2, 4)"));
    // Compared with the host's own text, so a change of number format does not break the test.
    EXPECT_EQ(String("return tostring(Vector3(1, 2, 3))"), Vector3(1, 2, 3).ToString());
    EXPECT_EQ(String("return 'at ' .. Vector3(1, 2, 3)"), "at " + Vector3(1, 2, 3).ToString());
    EXPECT_EQ(String("local z = Vector3.zero z.x = 9 return tostring(Vector3.zero.x)"), "0")
        << "a static value is a fresh copy";
}

TEST_F(BindingTest, ObjectsCrossAsHandlesWithBaseMembers) {
    GameObject* go = GameObject::Create("tank");
    PushObject(L(), go);
    lua_setglobal(L(), "go");
    // Written by the script and read back by the host, which shows that the handle reaches the
    // real object and not a copy.
    Run("go.transform.position = Vector3(1, 2, 3)");
    EXPECT_EQ(go->transform()->position(), Vector3(1, 2, 3));
    EXPECT_EQ(String("return go.transform.gameObject.name"), "tank") << "members of Object on a Transform";
    EXPECT_EQ(String("return go.transform.name"), "tank");
    // Each read of the property pushes the object anew; comparing equal means both pushes led to
    // the same handle.
    EXPECT_TRUE(Bool("return go.transform == go.transform")) << "one handle per object";
    EXPECT_TRUE(Bool("return go:GetComponent(Transform) == go.transform"));
    EXPECT_TRUE(Bool(
        "local l = go:AddComponent(AudioListener) return l == go:GetComponent(AudioListener) and l.enabled"));
    EXPECT_EQ(Error("go:AddComponent(Vector3)"),
              "GameObject:AddComponent: Vector3 is not a component type that can be added");
    // The host's text begins with the bare method name, which is not the full name scripts use, so
    // the whole prefix is still put in front.
    EXPECT_EQ(Error("go:AddComponent(Transform)"),
              "GameObject:AddComponent: AddComponent: 'tank' already has a Transform");
    Run("local child = GameObject('child') child.transform:SetParent(go.transform) child.layer = 3");
    ASSERT_EQ(go->transform()->childCount(), 1);
    EXPECT_EQ(go->transform()->GetChild(0)->gameObject()->layer(), 3);
    EXPECT_EQ(Error("go.layer = 40"), "GameObject.layer: layer 40 of 'tank' is outside 0..31")
        << "the host's own error, naming the member";
}

TEST_F(BindingTest, DestroyedObjectsAreNilOrNull) {
    Ref<GameObject> go = GameObject::Create("doomed");
    // Pushed while the object is alive, so the script holds a handle from before the destruction.
    // The second push below comes after it and must give nil instead of a handle.
    PushObject(L(), go.get());
    lua_setglobal(L(), "kept");
    Object::DestroyImmediate(go.get());
    PushObject(L(), go.get());
    EXPECT_TRUE(lua_isnil(L(), -1)) << "a destroyed object reaches the script as nil";
    // Takes the nil off again, so the checks that follow start from a clean stack.
    lua_pop(L(), 1);
    EXPECT_TRUE(Bool("return IsNull(kept)"));
    EXPECT_TRUE(Bool("return kept:IsNull()"));
    // A value type is not an object and cannot be destroyed, so it is not null.
    EXPECT_FALSE(Bool("return IsNull(Vector3.zero)"));
    EXPECT_TRUE(Bool("return IsNull(nil)"));
    EXPECT_EQ(Error("return kept.transform"), "GameObject was destroyed (reading transform)");
    EXPECT_EQ(Error("kept.layer = 1"), "GameObject was destroyed (writing layer)");
    // The function is taken from the class and called without the colon. It must check its first
    // argument just as the method call below does, and give the same message.
    EXPECT_EQ(Error("local f = GameObject.SetActive return f(kept, true)"),
              "GameObject was destroyed (calling SetActive)");
    EXPECT_EQ(Error("kept:SetActive(true)"), "GameObject was destroyed (calling SetActive)");
}

TEST_F(BindingTest, OverloadsFollowTheNumberKindRule) {
    struct Case {
        const char* code;
        double expected;
    };
    // Lua has one number type here, so the value decides: 3 fits an integer parameter, 3.5 does
    // not. One fractional argument moves the whole call to the float form, as in Clamp(1, 0.5, 2).
    // Where only a float form exists, a whole number is accepted, so Half(3) is 1.5 and not 1.
    const Case cases[] = {
        {"return Probe.Kind(3)", 1},           {"return Probe.Kind(3.5)", 2},
        {"return Mathf.Clamp(12, 0, 10)", 10}, {"return Mathf.Clamp(0.5, 0, 1)", 0.5},
        {"return Mathf.Clamp(1, 0.5, 2)", 1},  {"return Mathf.Max(2, 3)", 3},
        {"return Vector3(1, 2).y", 2},         {"return Probe.Half(3)", 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_DOUBLE_EQ(Number(c.code), c.expected);
    }
    // Twenty draws, because a single float draw could look right by chance. The integer form
    // leaves out its upper end, so 10 itself must not come up.
    for (int i = 0; i < 20; ++i) {
        const double r = Number("return Random.Range(0, 10)");
        EXPECT_EQ(r, static_cast<int>(r)) << "integral arguments choose the integer Range";
        EXPECT_LT(r, 10);
    }
}

TEST_F(BindingTest, OutParametersComeBackAsExtraResults) {
    // The C++ method hands both values back through out parameters, so the script gets the angle
    // first and the axis second.
    EXPECT_NEAR(Number("local angle, axis = Quaternion.AngleAxis(90, Vector3.up):ToAngleAxis() return angle"),
                90, 1e-3);
    EXPECT_NEAR(
        Number("local angle, axis = Quaternion.AngleAxis(90, Vector3.up):ToAngleAxis() return axis.y"), 1,
        1e-5);
    // The velocity is both input and output: the script passes it as the third argument and gets
    // the new value after the ordinary result. Moving from 0 towards 10 has to make it positive.
    EXPECT_GT(
        Number("local p, v = Vector3.SmoothDamp(Vector3.zero, Vector3(10, 0, 0), Vector3.zero, 0.3, 100, 0.1)"
               " return v.x"),
        0)
        << "the velocity is handed back";
    EXPECT_GT(Number("local x, v = Mathf.SmoothDamp(0, 10, 0, 0.3, 100, 0.1) return v"), 0);
}

TEST_F(BindingTest, Int64CrossesExactly) {
    struct Case {
        const char* code;
        std::int64_t value;
        bool boxed;
    };
    // A double holds whole numbers exactly up to 2^53 = 9007199254740992. Up to there the result
    // is an ordinary number; one more would round back to 2^53, so it comes as a boxed 64-bit
    // value. The smallest value is written as a subtraction because its positive counterpart does
    // not fit in the signed type.
    const Case cases[] = {
        {"return Probe.Echo64(9007199254740992)", INT64_C(9007199254740992), false},
        {"return Probe.Echo64(-9007199254740992)", INT64_C(-9007199254740992), false},
        {"return Probe.Echo64(9007199254740993LL)", INT64_C(9007199254740993), true},
        {"return Probe.Echo64(9223372036854775807LL)", INT64_MAX, true},
        {"return Probe.Echo64(-9223372036854775807LL - 1)", INT64_MIN, true},
        {"return Probe.Echo64(Probe.Echo64(9223372036854775807LL) - 1)", INT64_MAX - 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        vm->Run(c.code, "test", 1);
        // Checks the form as well as the value: a boxed result where a plain number would do is
        // also a failure.
        EXPECT_EQ(lua_type(L(), -1) == LUA_TNUMBER, !c.boxed);
        std::int64_t v = 0;
        EXPECT_TRUE(ToInt64(L(), -1, v));
        EXPECT_EQ(v, c.value);
        lua_pop(L(), 1);
    }
    // Ordering works on the boxed values themselves, without a detour through double.
    EXPECT_TRUE(Bool("return Probe.Echo64(9223372036854775807LL) > Probe.Echo64(9007199254740993LL)"));
    EXPECT_EQ(String("return tostring(Probe.EchoU64(18446744073709551615ULL))"), "18446744073709551615ULL");
    // A fraction is refused rather than cut to 1.
    EXPECT_NE(Error("return Probe.Echo64(1.5)"), "");
}

TEST_F(BindingTest, WrongArgumentsAreErrorsNamingFunctionAndArgument) {
    struct Case {
        const char* code;
        const char* message;
    };
    // A host error gets the function's name in front, so "code 7 is out of range" becomes
    // "Probe.Fail: code 7 is out of range", while a text that already begins with that name stays
    // as it is. The numbers just past each limit, -32769 and 256, show that the range check is
    // exact.
    const Case cases[] = {
        {"Vector3.Dot(Vector3.zero, 'x')", "bad argument #2 to Vector3.Dot (Vector3 expected, got string)"},
        {"Probe.Echo64({})", "bad argument #1 to Probe.Echo64 (number expected, got table)"},
        {"Vector3.Dot(Vector3.zero)", "Vector3.Dot takes 2 argument(s), got 1"},
        {"Mathf.Clamp('a', 1, 2)", "no overload of Mathf.Clamp takes (string, number, number)"},
        {"Time.frameCount = 3", "Time.frameCount is read-only"},
        {"local go = GameObject('g') go.nothing = 1", "GameObject has no writable member nothing"},
        // Narrow integers are checked at their own width, not wrapped.
        {"Probe.Short(70000)", "bad argument #1 to Probe.Short (70000 is outside -32768..32767)"},
        {"Probe.Short(-32769)", "bad argument #1 to Probe.Short (-32769 is outside -32768..32767)"},
        {"Probe.Byte(256)", "bad argument #1 to Probe.Byte (256 is outside 0..255)"},
        {"Probe.Byte(-1)", "bad argument #1 to Probe.Byte (-1 is outside 0..255)"},
        // A class table takes only its declared statics: a stored value would never reach the host.
        {"Probe.Nothing = 1", "Probe has no static member Nothing"},
        {"Vector3.Nope = function() end", "Vector3 has no static member Nope"},
        // One prefix per message, whether the host named itself with '.' or ':'.
        {"Probe.Parse('12abc')", "Probe.Parse: text '12abc' is not a number"},
        {"Probe.Checked(3)", "Probe.Checked: 3 is not allowed"},
        {"Stamp(29)", "Stamp: day 29 is past February"},
        {"Stamp(1):Send(9)", "Stamp.Send: length 9 is too long"},
        {"Probe.Fail(7)", "Probe.Fail: code 7 is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Error(c.code), c.message);
    }
    // The limits themselves are accepted; the sum is -32513.
    EXPECT_EQ(Number("return Probe.Short(-32768) + Probe.Byte(255)"), -32768 + 255);
    // Caught by pcall inside the script, so a C++ exception thrown by a bound function arrives
    // there as a normal error value.
    EXPECT_TRUE(Bool("local ok, e = pcall(Probe.Fail, 1) return not ok and e:find('out of range') ~= nil"))
        << "a host error is an ordinary Lua error";
}

// Numeric static calls and property writes on objects take shortcuts; what they decline must still be
// reported as the general path reports it.
TEST_F(BindingTest, ShortcutsDeclineWhatTheGeneralPathReports) {
    Ref<GameObject> doomed = GameObject::Create("doomed");
    // The handle is made before the object is destroyed and kept in a global, so the last case
    // writes through a handle whose Transform is gone.
    PushObject(L(), doomed->transform());
    lua_setglobal(L(), "lost");
    Object::DestroyImmediate(doomed.get());
    Run("t = GameObject('t').transform");
    struct Case {
        const char* code;
        const char* message;
    };
    // Lua itself would turn '3' into a number, but the binding checks the type and refuses it.
    // Missing and surplus arguments are refused alike, so neither path may read only the first
    // argument and ignore the count.
    const Case cases[] = {
        {"Probe.Half('3')", "bad argument #1 to Probe.Half (number expected, got string)"},
        {"Probe.Half(true)", "bad argument #1 to Probe.Half (number expected, got boolean)"},
        {"Probe.Half()", "Probe.Half takes 1 argument(s), got 0"},
        {"Probe.Half(1, 2)", "Probe.Half takes 1 argument(s), got 2"},
        {"Probe.Root(-1)", "Probe.Root: no root of a negative number"},
        {"Probe.Kind('x')", "no overload of Probe.Kind takes (string)"},
        {"t.position = 5", "bad value for Transform.position (Vector3 expected, got number)"},
        {"t.position = Quaternion.identity",
         "bad value for Transform.position (Vector3 expected, got Quaternion)"},
        {"t.position = '1'", "bad value for Transform.position (Vector3 expected, got string)"},
        {"t[1] = Vector3.zero", "Transform has no writable member ?"},
        {"t.gameObject.position = Vector3.zero", "GameObject has no writable member position"},
        {"lost.position = Vector3.zero", "Transform was destroyed (writing position)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Error(c.code), c.message);
    }
    // Values the shortcuts should accept, to show that they compute the same as the general path.
    // The two booleans must come out as -1 and -2, not as doubled numbers.
    EXPECT_DOUBLE_EQ(Number("return Probe.Root(16)"), 4);
    EXPECT_DOUBLE_EQ(Number("return Probe.Twice(2.5)"), 5);
    EXPECT_DOUBLE_EQ(Number("return Probe.Twice(true)"), -1);
    EXPECT_DOUBLE_EQ(Number("return Probe.Twice(false)"), -2);
    // Sets enabled through an AudioListener handle, although the property is declared on a base
    // type.
    Run("t.position = Vector3(1, 2, 3) t.gameObject:AddComponent(AudioListener).enabled = false");
    EXPECT_EQ(String("return tostring(t.position)"), String("return tostring(Vector3(1, 2, 3))"));
    EXPECT_FALSE(Bool("return t.gameObject:GetComponent(AudioListener).enabled"))
        << "a base type's property through a derived type's handle";
}

TEST_F(BindingTest, ScriptErrorsCarryTracesAcrossNesting) {
    Run("function inner() error('deep trouble') end");
    // Builds the nesting: the script calls the host, the host calls this stored function, and that
    // calls inner. The error therefore passes through C++ once on its way out, and the trace from
    // the deeper part must not be lost there.
    Run("Probe.stored = function(x) inner() return x end");
    try {
        Run("local function outer() return Probe.CallStored(1) end outer()");
        FAIL() << "no error";
    } catch (const Lua::ScriptError& e) {
        EXPECT_NE(e.message().find("deep trouble"), std::string::npos) << e.message();
        EXPECT_NE(e.trace().find("inner"), std::string::npos) << "the inner trace is kept: " << e.trace();
        EXPECT_NE(e.trace().find("outer"), std::string::npos) << "and the outer one: " << e.trace();
    }
    Probe::stored = nullptr;
}

TEST_F(BindingTest, FunctionsAndTablesBecomeHostCallbacks) {
    Run("Probe.stored = function(x) return x * 3 end");
    EXPECT_EQ(Probe::CallStored(5), 15);
    // The function passes through a std::function and back; equality shows that it was not wrapped
    // in a new one.
    EXPECT_TRUE(Bool("local f = function() end Probe.onText = f return Probe.onText == f"))
        << "the script gets its own function back";
    Run("said = nil Probe.onText = function(t) said = t end Probe.Say('hello')");
    EXPECT_EQ(String("return said"), "hello");
    // A host list argument reaches the script indexed from 0; lent as const, the script cannot change it.
    Run("Probe.onList = function(l) local first = l[0] local wrote = pcall(function() l[0] = 100 end)\n"
        "  return first * 10 + #l + (wrote and 100 or 0) end");
    // The result is 7 * 10 + 3 = 73; a successful write would add 100. The second call would start
    // from 100 instead of 7 if the first had changed the list.
    const std::vector<int> list{7, 8, 9};
    EXPECT_EQ(Probe::onList(list), 73);
    EXPECT_EQ(Probe::onList(list), 73);
    EXPECT_EQ(list, (std::vector<int>{7, 8, 9}));
    Probe::onList = nullptr;

    Run("GreeterHolder.current = { Greet = function(self, who) return 'hi ' .. who end }");
    EXPECT_EQ(GreeterHolder::Ask("bob"), "hi bob");
    EXPECT_TRUE(Bool("local t = { Greet = function() return '' end } GreeterHolder.current = t "
                     "return GreeterHolder.current == t"))
        << "the script reads back its own table";
    // An empty table is accepted, since functions are looked up by the call and not at assignment.
    // The error comes from Ask.
    Run("GreeterHolder.current = {}");
    try {
        GreeterHolder::Ask("bob");
        FAIL() << "no error";
    } catch (const Lua::ScriptError& e) {
        EXPECT_EQ(e.message(), "no such function Greet");
    }
    Run("GreeterHolder.current = { Greet = setmetatable({}, { __call = function() return 'x' end }) }");
    EXPECT_THROW(GreeterHolder::Ask("bob"), Lua::ScriptError) << "a callable table is not a function";

    // Ends the VM while the host still holds a function and a table from it. The call must throw
    // instead of entering a dead VM, and the handles below are released after the VM has gone.
    vm.reset();
    EXPECT_THROW(Probe::CallStored(1), Lua::ScriptError) << "a handle outliving its VM fails cleanly";
    Probe::stored = nullptr;
    Probe::onText = nullptr;
    GreeterHolder::current.reset();
}

// An adapter reads the table itself first and goes through __index only on a miss, protected.
TEST_F(BindingTest, AdapterLookupsReachInheritedMethodsAndRaiseHookErrors) {
    struct Case {
        const char* table;
        const char* result; // null: the call fails with `error` in its message
        const char* error;
    };
    // The first case needs the right self: the inherited method reads n from the table itself,
    // which gives "own" .. "bob". The second returns the key it was asked for, so the result is
    // the name that reached the hook. A value found but not a function counts as missing.
    const Case cases[] = {
        {"setmetatable({ n = 'own' }, { __index = { Greet = function(self, who) return self.n .. who end } "
         "})",
         "ownbob", nullptr},
        {"setmetatable({}, { __index = function(t, k) return function() return k end end })", "Greet",
         nullptr},
        {"setmetatable({}, { __index = function() error('lookup failed') end })", nullptr, "lookup failed"},
        {"setmetatable({}, { __index = { Greet = 5 } })", nullptr, "no such function Greet"},
        {"{ Greet = function() error('inside') end }", nullptr, "inside"},
    };
    // Measured once before the cases, so whatever a case leaves behind, after success or failure,
    // shows at the end of that case.
    const int top = lua_gettop(L());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        Run(std::string("GreeterHolder.current = ") + c.table);
        if (c.result) {
            EXPECT_EQ(GreeterHolder::Ask("bob"), c.result);
        } else {
            try {
                GreeterHolder::Ask("bob");
                // Records the failure without leaving the function, so the remaining cases still
                // run and the field is cleared at the end.
                ADD_FAILURE() << "no error";
            } catch (const Lua::ScriptError& e) {
                EXPECT_NE(e.message().find(c.error), std::string::npos) << e.message();
            }
        }
        EXPECT_EQ(lua_gettop(L()), top);
    }
    GreeterHolder::current.reset();
}

// The names an adapter calls are kept interned per table: more names than are kept, a name buffer reused
// with other contents, a method replaced or removed and a name reaching __index all behave as a plain lookup.
TEST_F(BindingTest, AdapterCallsByNameSeeTheNameGivenEachTime) {
    // Ten methods exist, m1 to m10, each answering with its own name. setmetatable returns the
    // table it was given, so names and probe are the same table, and later changes through names
    // are seen by the adapter.
    Run("names = {} for i = 1, 10 do local n = 'm' .. i names[n] = function(self, x) return n .. ':' .. x "
        "end end "
        "probe = setmetatable(names, { __index = function(t, k) return function(self, x) return 'hook ' .. k "
        "end "
        "end })");
    lua_getglobal(L(), "probe");
    const std::shared_ptr<Reflect::ScriptTable> table = Lua::MakeTable(L(), -1);
    // The handle keeps the table reachable on its own, so the stack slot is no longer needed.
    lua_pop(L(), 1);
    const int top = lua_gettop(L());
    std::string name; // one buffer, its contents changed between calls
    // Three rounds over eleven names call each name again after others have been used in between.
    // m11 does not exist and has to reach the hook every time.
    for (int round = 0; round < 3; ++round)
        for (int i = 1; i <= 11; ++i) {
            name = "m" + std::to_string(i);
            SCOPED_TRACE(name);
            const std::string expected = i <= 10 ? name + ":x" : "hook " + name;
            EXPECT_EQ(Reflect::CallTable<std::string>(*table, name, std::string("x")), expected);
        }
    // Changes the table after its names have been used: m1 must give the new function, and m2, now
    // absent, must fall through to the hook. A remembered function instead of a remembered name
    // would fail both.
    Run("names.m1 = function() return 'replaced' end names.m2 = nil");
    EXPECT_EQ(Reflect::CallTable<std::string>(*table, "m1", std::string("x")), "replaced");
    EXPECT_EQ(Reflect::CallTable<std::string>(*table, "m2", std::string("x")), "hook m2");
    EXPECT_EQ(lua_gettop(L()), top);
}

TEST_F(BindingTest, StackIsBalancedAfterCalls) {
    Run("Probe.stored = function(x) return x end GreeterHolder.current = {}");
    // Each round makes one call that succeeds, one that fails inside the adapter and one that
    // fails in the script. An entry left by any of them would raise the height, which is compared
    // once after three rounds.
    const int top = lua_gettop(L());
    for (int i = 0; i < 3; ++i) {
        Probe::CallStored(i);
        EXPECT_THROW(GreeterHolder::Ask("x"), Lua::ScriptError);
        EXPECT_THROW(Run("error('x')"), Lua::ScriptError);
    }
    EXPECT_EQ(lua_gettop(L()), top);
    Probe::stored = nullptr;
    GreeterHolder::current.reset();
}

} // namespace
