// Host lists, arrays and general objects as scripts see them, and strings that may be absent.
#include "LuaFixture.h"

#include "engine/lua/LuaBind.h"
#include "engine/math/Vector3.h"
#include "engine/physics/RaycastHit.h"
#include "engine/reflect/Any.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace Engine;
namespace R = Engine::Reflect;

namespace {

// Each member reaches scripts by a different route: the fields as writable views, names() as a
// read-only view, and Doubled() as a list the script owns.
struct Bag : Component {
    std::vector<int> numbers{1, 2, 3};
    std::array<float, 3> weights{0.5f, 1.5f, 2.5f};
    // The const reference is what makes the script's view read-only; returning a copy would give
    // the script a list of its own to write.
    const std::vector<std::string>& names() const { return _names; }
    std::vector<int> Doubled() const {
        std::vector<int> out;
        for (int n : numbers)
            out.push_back(n * 2);
        return out;
    }
    // Replaces the whole list, so afterwards the script's argument and the bag's numbers share no
    // storage.
    void SetNumbers(const std::vector<int>& values) { numbers = values; }
    void SetScores(const std::map<std::string, int>& values) { scores = values; }
    std::map<std::string, int> scores{{"b", 2}, {"a", 1}};
    std::vector<std::string> _names{"a", "b"};
};

// A projectile lending its own hit buffer, with itself as the owner, to a script callback.
struct Shot : Component {
    std::vector<RaycastHit> hits = std::vector<RaycastHit>(20);
    static inline std::function<bool(R::OwnedList<std::vector<RaycastHit>>, std::int32_t)> onCollide;
    // Passes a count of 2 for a buffer of 20, so a handler sees hits.Count as 20 while count tells
    // it how many entries to read.
    bool Fire() {
        const auto callback = onCollide; // the script may destroy this shot, and with it anything it holds
        // Naming this as the owner is what lets the view report the shot's destruction in the
        // middle of the call. After the callback returns the shot may be gone, so no member is
        // touched here.
        return callback({hits, this}, 2);
    }
};

// A plain record rather than a component, so no game object owns it; its list's lifetime hangs on
// the script's references to the record.
struct Crate {
    std::vector<std::string> labels;
};

using Table = std::shared_ptr<R::ScriptTable>;

// Host side of the tests: static fields and functions with no instance. The values outlive a
// single test, so whatever is added here also needs a reset in the fixture's TearDown.
struct Lists {
    static inline Ref<Bag> bag;
    static inline std::vector<int> shared;
    // The elements are 16-bit, yet the binding's messages still call this a "list of int".
    static inline std::function<void(const std::vector<std::int16_t>&)> onIds;
    static inline std::function<bool(const std::vector<Vector3>&, std::int32_t)> onHits;
    // The shapes of the scripts' own delegates: (self, general objects) and (self) -> table.
    static inline std::function<void(Table, const std::vector<R::Any>&)> luaCall;
    static inline std::function<Table(Table)> luaNew;
    static inline Table self;
    static inline std::optional<std::string> nick;
    static inline std::function<std::optional<std::string>(std::optional<std::string>)> onNick;

    static void Fire(const std::vector<std::int16_t>& ids) { onIds(ids); }
    static std::vector<R::Any> Echo(const std::vector<R::Any>& values) { return values; }
    static std::string Describe(const std::vector<R::Any>& values) {
        // Indexed by the numeric value of the tag, so the order of these names must follow the
        // order of the tags, and a new tag needs its name at the matching place.
        static const char* const names[] = {"none",   "bool",   "number", "integer", "string",
                                            "object", "record", "value",  "table",   "function"};
        std::string out;
        for (const R::Any& v : values)
            out += std::string(out.empty() ? "" : " ") + names[static_cast<int>(v.tag())];
        return out;
    }
    static std::optional<std::string> MaybeName(bool has) {
        return has ? std::optional<std::string>("tank") : std::nullopt;
    }
    // Replaces absence alone: an empty string is a present value and comes back as "".
    static std::string NameOr(std::optional<std::string> name) { return name.value_or("absent"); }
    // Takes a plain string, not an optional one, so nil is refused as a bad argument instead of
    // arriving as an absent value.
    static std::size_t Length(const std::string& text) { return text.size(); }
};

// Scripts and error messages use the names without their "Test." prefix, as in Lists.bag or
// Bag:SetNumbers. The member names given here are part of the expected error texts below, so
// renaming one changes those too.
ENGINE_DECLARE(ListBindingTestTypes) {
    R::Class<Bag>("Test.Bag")
        .Base<Component>()
        .Factory([](void* go) -> void* { return static_cast<GameObject*>(go)->AddComponent<Bag>(); })
        .Field<&Bag::numbers>("numbers")
        .Field<&Bag::weights>("weights")
        .Property<&Bag::names>("names")
        .Method<&Bag::Doubled>("Doubled")
        .Method<&Bag::SetNumbers>("SetNumbers")
        .Field<&Bag::scores>("scores")
        .Method<&Bag::SetScores>("SetScores");
    R::Class<Shot>("Test.Shot").Base<Component>().StaticField<&Shot::onCollide>("onCollide");
    R::Record<Crate>("Test.Crate").Constructor<>().Field<&Crate::labels>("labels");
    R::Static<Lists>("Test.Lists")
        .StaticField<&Lists::bag>("bag")
        .StaticField<&Lists::shared>("shared")
        .StaticField<&Lists::onIds>("onIds")
        .StaticField<&Lists::onHits>("onHits")
        .StaticField<&Lists::luaCall>("luaCall")
        .StaticField<&Lists::luaNew>("luaNew")
        .StaticField<&Lists::self>("self")
        .StaticField<&Lists::nick>("nick")
        .StaticField<&Lists::onNick>("onNick")
        .Static<&Lists::Fire>("Fire")
        .Static<&Lists::Echo>("Echo")
        .Static<&Lists::Describe>("Describe")
        .Static<&Lists::MaybeName>("MaybeName")
        .Static<&Lists::NameOr>("NameOr")
        .Static<&Lists::Length>("Length");
}

class ListBindingTest : public LuaFixture {
protected:
    // The base fixture is set up first, then each test starts with a bag holding its default
    // lists.
    void SetUp() override {
        LuaFixture::SetUp();
        FreshBag();
    }
    void FreshBag() {
        // Null on the first call. A test that destroys the object itself must clear go, or this
        // would destroy it a second time through a dangling pointer.
        if (go) Object::DestroyImmediate(go);
        go = GameObject::Create("bag");
        Lists::bag = go->AddComponent<Bag>();
    }
    void TearDown() override {
        // The statics are cleared before the base fixture is torn down, because the callbacks and
        // self hold functions and tables of this test's scripts and would otherwise carry them
        // into the next test.
        Lists::bag = nullptr;
        Lists::shared.clear();
        Lists::onIds = nullptr;
        Lists::onHits = nullptr;
        Lists::luaCall = nullptr;
        Lists::luaNew = nullptr;
        Lists::self.reset();
        Lists::nick.reset();
        Lists::onNick = nullptr;
        LuaFixture::TearDown();
    }
    // Needs a live bag: it dereferences the reference without a check, so it must not be called
    // once go has been destroyed.
    Bag& bag() { return *Lists::bag.get(); }
    GameObject* go = nullptr;
};

testing::AssertionResult StartsWith(const std::string& text, const std::string& prefix) {
    // Searching backwards from position 0 can match at the very start and nowhere else, so "list
    // of int" is accepted as a start of "list of int is read-only" while a later occurrence in the
    // text is not. An empty prefix matches any text.
    if (text.rfind(prefix, 0) == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "\"" << text << "\" does not start with \"" << prefix << "\"";
}

// Formats through a stream, so floats print in their short form: 0.5, 1.5 and 9 give "0.5 1.5 9".
// An empty list gives "", which a row can expect.
template <class L> std::string Join(const L& list) {
    std::string out;
    for (const auto& v : list) {
        std::ostringstream one;
        one << v;
        out += (out.empty() ? "" : " ") + one.str();
    }
    return out;
}

// Each row runs on a fresh bag; `result` is what the chunk returns as a string, or after "!" the start of
// the error it raises; `numbers` and `weights` are the host's lists afterwards (when given).
TEST_F(ListBindingTest, HostListsAreReferencesIndexedFromZero) {
    struct Row {
        const char* name;
        const char* code;
        const char* result;
        // Null skips the check, while "" demands an empty list, as the Clear row does.
        const char* numbers = nullptr; // the host's list afterwards, "1 2 3"
        const char* weights = nullptr;
    };
    // The "list methods" row goes from 1 2 3 to 9 1 2 3, then RemoveAt(1) drops the 1 by position
    // and Remove(3) drops the 3 by value, leaving 9 2. IndexOf(2) is then 1, and the two tries
    // with 7 give false. In "a result is the script's own", "1004" is the element 100 followed by
    // a Count of 4. View indexes start at 0, but a bad element of a Lua sequence is named by its
    // Lua position, so 'x' in {5, 'x'} is element 2.
    const Row rows[] = {
        {"read, Count and #", "local n = Lists.bag.numbers return n[0] .. n[2] .. n.Count .. #n", "1333"},
        {"write goes to the host", "local n = Lists.bag.numbers n[1] = 20 n:Add(4) return n.Count", "4",
         "1 20 3 4"},
        {"pairs from 0 in order",
         "local s = '' for i, v in pairs(Lists.bag.numbers) do s = s .. i .. '=' .. v .. ' ' end return s",
         "0=1 1=2 2=3 "},
        {"list methods",
         "local n = Lists.bag.numbers n:Insert(0, 9) n:RemoveAt(1) local removed = n:Remove(3) "
         "return tostring(removed) .. n:IndexOf(2) .. tostring(n:Contains(7)) .. tostring(n:Remove(7))",
         "true1falsefalse", "9 2"},
        {"Clear", "Lists.bag.numbers:Clear() return #Lists.bag.numbers", "0", ""},
        {"read out of range", "return Lists.bag.numbers[3]",
         "!index 3 is out of range for list of int (Count 3)"},
        {"write out of range", "Lists.bag.numbers[-1] = 0",
         "!index -1 is out of range for list of int (Count 3)"},
        {"insert out of range", "Lists.bag.numbers:Insert(4, 0)",
         "!index 4 is out of range for list of int (Count 3)"},
        {"not an index", "return Lists.bag.numbers[0.5]", "!list of int index must be an integer, got 0.5"},
        {"bad element", "Lists.bag.numbers[0] = 'x'",
         "!bad element for list of int (number expected, got string)"},
        {"unknown member", "return Lists.bag.numbers.Size", "!list of int has no member Size"},
        {"array: Length and write-through", "local w = Lists.bag.weights w[2] = 9 return w.Length .. w[2]",
         "39", nullptr, "0.5 1.5 9"},
        {"array keeps its size", "Lists.bag.weights:Add(1)", "!array of float has no member Add"},
        {"array has no Count", "return Lists.bag.weights.Count", "!array of float has no member Count"},
        {"a const member is read-only", "Lists.bag.names[0] = 'z'", "!list of string is read-only"},
        {"a result is the script's own",
         "local d = Lists.bag:Doubled() d[0] = 100 d:Add(8) return d[0] .. d.Count", "1004"},
        {"a sequence where the host takes a list", "Lists.bag:SetNumbers({5, 6}) return #Lists.bag.numbers",
         "2", "5 6"},
        {"a view where the host takes a list", "Lists.bag:SetNumbers(Lists.bag:Doubled())", "", "2 4 6"},
        {"a bad sequence names the element", "Lists.bag:SetNumbers({5, 'x'})",
         "!bad argument #1 to Bag:SetNumbers (element 2: number expected, got string)"},
        {"tostring", "return tostring(Lists.bag.weights)", "array of float (Length 3)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FreshBag();
        // Wrapping the row in a function lets its return value land in the global result. If the
        // row raises, the assignment does not happen and result keeps the value of an earlier row.
        const std::string error = Error(std::string("result = (function() ") + row.code + " end)()");
        if (row.result[0] == '!') {
            EXPECT_TRUE(StartsWith(error, row.result + 1));
        } else {
            EXPECT_EQ(error, "");
            // Read after a clean run alone, since after an error result may be left over from
            // another row. A row that returns nothing leaves nil, which is compared as "".
            if (error.empty()) {
                EXPECT_EQ(String("return tostring(result or '')"), row.result);
            }
        }
        // Looks at the C++ vector directly, not through the binding, so a view that had changed a
        // copy of its own would fail here.
        if (row.numbers) {
            EXPECT_EQ(Join(bag().numbers), row.numbers);
        }
        if (row.weights) {
            EXPECT_EQ(Join(bag().weights), row.weights);
        }
    }
}

TEST_F(ListBindingTest, HostMapsAreReferencesByKey) {
    // "22:" is Count followed by the length operator, both 2. The bag lists b before a, and the
    // pairs come out sorted because std::map keeps its keys in order.
    EXPECT_EQ(String("local m = Lists.bag.scores local s = m.Count .. #m .. ':'\n"
                     "for k, v in pairs(m) do s = s .. k .. v end return s"),
              "22:a1b2")
        << "pairs in key order";
    // Assignment covers both cases, inserting the missing c and overwriting a, which goes from 1
    // to 10.
    Run("local m = Lists.bag.scores m.c = 3 m['a'] = 10 m:Add('d', 4) m:Remove('b')");
    EXPECT_EQ(bag().scores, (std::map<std::string, int>{{"a", 10}, {"c", 3}, {"d", 4}}));
    // A missing key reads as nil, and TryGetValue tells it apart with a leading false: c gives
    // true and 3, z gives false and nil.
    EXPECT_EQ(String("local m = Lists.bag.scores local found, v = m:TryGetValue('c') local lost, w = "
                     "m:TryGetValue('z')\n"
                     "return tostring(m.z) .. tostring(found) .. v .. tostring(lost) .. tostring(w) .. "
                     "tostring(m:ContainsKey('d')) .. m:Get('a')"),
              "niltrue3falseniltrue10");
    // Unlike assignment, Add refuses a key that is present, so a keeps its value.
    EXPECT_EQ(Error("Lists.bag.scores:Add('a', 1)"), "key a is already in map of string to int");
    // The number 1 is refused as a key, though Lua would readily turn it into a string elsewhere.
    EXPECT_EQ(Error("Lists.bag.scores[1] = 1"),
              "bad key for map of string to int (string expected, got number)");
    // The table replaces the map as a whole: a, c and d are gone afterwards, not merged with x.
    Run("Lists.bag:SetScores({ x = 7 })");
    EXPECT_EQ(bag().scores, (std::map<std::string, int>{{"x", 7}}));
    // A map has no positions to report, so the message finds the bad value by its key.
    EXPECT_EQ(Error("Lists.bag:SetScores({ x = 'y' })"),
              "bad argument #1 to Bag:SetScores (value at x: number expected, got string)");
    Run("keptScores = Lists.bag.scores");
    Object::DestroyImmediate(go);
    // The object is already destroyed; the fixture must not keep a pointer to it.
    go = nullptr;
    EXPECT_EQ(Error("return keptScores.x"), "Bag.scores is no longer valid (Bag was destroyed)");
}

TEST_F(ListBindingTest, AViewAnswersOnlyWhileItsOwnerLives) {
    // One writable and one read-only view, both taken while the bag lives, so each kind is tried
    // after its owner's end.
    Run("kept = Lists.bag.numbers keptNames = Lists.bag.names");
    EXPECT_EQ(Number("return kept[2]"), 3);
    Object::DestroyImmediate(go);
    // Element access, length and iteration enter the view by different ways, and each has to check
    // the owner before it touches the vector, whose memory went with the bag.
    EXPECT_EQ(Error("return kept[0]"), "Bag.numbers is no longer valid (Bag was destroyed)");
    EXPECT_EQ(Error("return #keptNames"), "Bag.names is no longer valid (Bag was destroyed)");
    EXPECT_EQ(Error("for _ in pairs(kept) do end"), "Bag.numbers is no longer valid (Bag was destroyed)");
    go = nullptr;

    // A record's list keeps its record alive; a static list lives on.
    EXPECT_EQ(
        String(
            "local l = Crate().labels collectgarbage() collectgarbage() l:Add('y') return l[0] .. l.Count"),
        "y1");
    // No object owns this list, so there is no lifetime to check, and the script's additions land
    // in the C++ static.
    Run("Lists.shared:Add(7) Lists.shared:Add(8)");
    EXPECT_EQ(Lists::shared, (std::vector<int>{7, 8}));
}

TEST_F(ListBindingTest, ListsLentToACallAnswerOnlyDuringIt) {
    Run("Lists.onIds = function(ids) kept = ids seen = ids[0] + ids.Count end");
    // The list is a temporary that dies with this statement, so a view kept by the script would
    // point at freed memory if the loan did not end with the call. Here seen is 4 plus a Count of
    // 2.
    Lists::onIds(std::vector<std::int16_t>{4, 5});
    EXPECT_EQ(Number("return seen"), 6);
    EXPECT_EQ(Error("return kept[0]"),
              "list of int is no longer valid (it was lent to a script call that has returned)");
    EXPECT_NE(Error("return kept.Count"), "");

    // The host lends its list as const: the script may not write it.
    Run("Lists.onIds = function(ids) ids[0] = 1 end");
    const std::vector<std::int16_t> ids{3};
    // An error raised in the script comes out of the std::function call as a C++ exception.
    // Reaching FAIL means the write was let through.
    try {
        Lists::onIds(ids);
        FAIL() << "no error";
    } catch (const Lua::ScriptError& e) {
        EXPECT_TRUE(StartsWith(e.message(), "list of int is read-only (writing an element)"));
    }
    // The refused write must leave the host's element as it was, not merely report an error
    // afterwards.
    EXPECT_EQ(ids, std::vector<std::int16_t>{3});

    // A nested call's loan ends with it; the outer one stays valid until the outer call returns.
    Run("depth = 0 total = 0 Lists.onIds = function(ids)\n"
        "  if depth == 0 then depth = 1 Lists.Fire({8, 9}) inner = kept end\n"
        "  kept = ids total = total + ids[ids.Count - 1]\n"
        "end");
    // The outer call lends {1} and fires {8, 9} before it reads its own list. The nested call adds
    // its last element, 9, then the outer one adds 1, for a total of 10, which shows that the end
    // of the nested loan left the outer one readable.
    Lists::Fire({1});
    EXPECT_EQ(Number("return total"), 10);
    EXPECT_NE(Error("return inner[0]"), "");

    // A hit buffer with value records, as a projectile hands it over.
    Run("Lists.onHits = function(hits, count) return hits[count - 1].x > 1 and hits.Length == 3 end");
    // A count of 2 reads hits[1], whose x is 2, and a count of 1 reads hits[0], whose x is 0.
    // Length is 3 in both calls because the count does not shorten the view.
    const std::vector<Vector3> hits{{0, 0, 0}, {2, 0, 0}, {0, 0, 0}};
    EXPECT_TRUE(Lists::onHits(hits, 2));
    EXPECT_FALSE(Lists::onHits(hits, 1));
}

TEST_F(ListBindingTest, AListLentWithItsOwnerAnswersOnlyWhileTheOwnerLives) {
    struct Case {
        bool destroy; // the callback destroys the shot before reading its hits again
        const char* seen;
        const char* afterwards;
    };
    const Case cases[] = {
        {false, "20 true", "list of RaycastHit is no longer valid (it was lent to a script call that has returned)"},
        {true, "20 false list of RaycastHit is no longer valid (Shot was destroyed)",
         "list of RaycastHit is no longer valid (Shot was destroyed)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destroy);
        // Each case needs a shot of its own, since the destroying case uses its shot up.
        GameObject* shotGo = GameObject::Create("shot");
        Shot* shot = shotGo->AddComponent<Shot>();
        Lua::PushObject(L(), shotGo);
        lua_setglobal(L(), "shotGo");
        Run(std::string("destroy = ") + (c.destroy ? "true" : "false") +
            "\nShot.onCollide = function(hits, count)\n"
            "  local before = hits.Count\n"
            "  if destroy then Object.DestroyImmediate(shotGo) end\n"
            "  local ok, e = pcall(function() return hits[count - 1].distance end)\n"
            "  seen = before .. ' ' .. tostring(ok) .. (ok and '' or ' ' .. e)\n"
            "  kept = hits\n"
            "  return true\n"
            "end");
        // Fire must still return the handler's true when the shot was destroyed halfway. In that
        // case shot dangles from here on and must not be used.
        EXPECT_TRUE(shot->Fire());
        EXPECT_EQ(String("return seen"), c.seen);
        // The reason sticks: a view whose owner died during the call keeps naming the destruction,
        // even though the call has returned as well.
        EXPECT_EQ(Error("return kept[0]"), c.afterwards);
        // In the other case the script has already destroyed the object.
        if (!c.destroy) Object::DestroyImmediate(shotGo);
    }
    // The fixture's TearDown does not reset this static, so the test drops its script function
    // here.
    Shot::onCollide = nullptr;
}

TEST_F(ListBindingTest, GeneralObjectsCrossByTheirRunTimeKind) {
    // A plain Lua 1 crosses as a number, while the LL suffix makes a 64-bit integer that keeps its
    // own kind. Vector3 is a value and Crate a record, though both are built by a call in the
    // script.
    EXPECT_EQ(
        String("return Lists.Describe({1, 'a', true, Vector3(1, 2, 3), Lists.bag.gameObject, {}, print, "
               "2^60 * 1LL, Crate()})"),
        "number string bool value object table function integer record");
    // The table and the component must come back as the same objects, not as copies, hence the
    // comparisons with t and Lists.bag. The text opens with the Count 6 directly followed by 1.5.
    EXPECT_EQ(String("local t = {} local r = Lists.Echo({1.5, 'a', false, t, Vector3(1, 2, 3), Lists.bag})\n"
                     "return r.Count .. r[0] .. r[1] .. tostring(r[2]) .. tostring(r[3] == t) .. r[4].y .. "
                     "tostring(r[5] == Lists.bag)"),
              "61.5afalsetrue2true");
    // A list view has no kind among the general objects, so the call fails and names the element
    // instead of passing something empty.
    EXPECT_EQ(Error("Lists.Describe({Lists.bag.numbers})"),
              "bad argument #1 to Lists.Describe (element 1: no general object can hold a list)");

    // The host hands a script table and an array of general objects to a script function.
    Run("T = { name = 'obj' } Lists.self = T\n"
        "Lists.luaCall = function(self, param)\n"
        "  got = self.name .. param.Length .. param[0] .. tostring(param[1]) .. param[2].name .. "
        "tostring(param[3]) .. param[4] .. tostring(self == T)\n"
        "end\n"
        "Lists.luaNew = function(self) return { base = self } end");
    // Stops the test here if the script's table did not reach the host, since the calls below pass
    // it on.
    ASSERT_TRUE(Lists::self);
    // The empty R::Any() has to arrive as nil without shortening the array: param.Length is 5, and
    // param[4] after the gap is still "s".
    Lists::luaCall(Lists::self, {R::Any(3), R::Any(true), R::Any(go), R::Any(), R::Any("s")});
    EXPECT_EQ(String("return got"), "obj53truebagnilstrue");
    const Table made = Lists::luaNew(Lists::self);
    ASSERT_TRUE(made);
    // Handing the new table back to the script shows that its base is still the very table T,
    // after passing from script to host and back twice.
    Lists::self = made;
    EXPECT_TRUE(Bool("return Lists.self.base == T"));
}

TEST_F(ListBindingTest, AbsentStringsAreNil) {
    EXPECT_TRUE(Bool("return Lists.MaybeName(false) == nil and Lists.MaybeName(true) == 'tank'"));
    // Three cases in one text: nil becomes "absent", 'x' stays, and '' adds nothing, which shows
    // that an empty string does not count as absent.
    EXPECT_EQ(String("return Lists.NameOr(nil) .. Lists.NameOr('x') .. Lists.NameOr('')"), "absentx");
    Run("Lists.nick = 'n'");
    EXPECT_EQ(Lists::nick, std::optional<std::string>("n"));
    // Assigning nil empties the optional; it does not store an empty string.
    Run("Lists.nick = nil");
    EXPECT_EQ(Lists::nick, std::nullopt);
    EXPECT_TRUE(Bool("return Lists.nick == nil"));
    EXPECT_EQ(Error("Lists.Length(nil)"), "bad argument #1 to Lists.Length (string expected, got nil)");

    Run("Lists.onNick = function(s) heard = s == nil if s then return s .. '!' end end");
    // Covers both directions at once: nullopt goes in as nil, and a handler that returns nothing
    // gives nullopt back.
    EXPECT_EQ(Lists::onNick(std::nullopt), std::nullopt);
    EXPECT_TRUE(Bool("return heard"));
    EXPECT_EQ(Lists::onNick("a"), std::optional<std::string>("a!"));
}

} // namespace
