// Lists lent to script calls, as a projectile lends its hits every fixed step: nothing new on the Lua heap
// per call, and a view kept past its call (or past its owner) answers an error, never the host's memory.
#include "LuaFixture.h"

#include "engine/lua/LuaBind.h"
#include "engine/physics/RaycastHit.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Engine;
namespace R = Engine::Reflect;

namespace {

// Lends its own hit buffer with itself as the owner; scripts may fire it again from inside the handler.
struct LentShot : Component {
    std::vector<RaycastHit> hits = std::vector<RaycastHit>(20);
    static inline std::function<bool(R::OwnedList<std::vector<RaycastHit>>, std::int32_t)> onCollide;
    static inline std::function<void(const std::vector<std::int32_t>&)> onIds;
    bool Fire(std::int32_t count) {
        const auto callback = onCollide; // the script may destroy this shot, and with it anything it holds
        return callback({hits, this}, count);
    }
    // Lends one list eight times over at each of `depth` nested calls.
    using Eight = const std::vector<std::int32_t>&;
    static inline std::function<void(Eight, Eight, Eight, Eight, Eight, Eight, Eight, Eight, std::int32_t)>
        onDeep;
    static void Deep(std::int32_t depth) {
        const std::vector<std::int32_t> list{depth};
        if (depth > 0) onDeep(list, list, list, list, list, list, list, list, depth);
    }
    static std::int32_t CountOf(const std::vector<RaycastHit>& list) {
        return static_cast<std::int32_t>(list.size());
    }
};

ENGINE_DECLARE(LentListTestTypes) {
    R::Class<LentShot>("Test.LentShot")
        .Base<Component>()
        .StaticField<&LentShot::onCollide>("onCollide")
        .StaticField<&LentShot::onIds>("onIds")
        .Method<&LentShot::Fire>("Fire")
        .StaticField<&LentShot::onDeep>("onDeep")
        .Static<&LentShot::Deep>("Deep")
        .Static<&LentShot::CountOf>("CountOf");
}

constexpr const char* kReturned =
    "list of RaycastHit is no longer valid (it was lent to a script call that has returned)";
constexpr const char* kDestroyed = "list of RaycastHit is no longer valid (LentShot was destroyed)";

class LentListTest : public LuaFixture {
protected:
    void TearDown() override {
        LentShot::onCollide = nullptr;
        LentShot::onIds = nullptr;
        LentShot::onDeep = nullptr;
        LuaFixture::TearDown();
    }
    // A shot on a game object of its own, as the global `name` (the shot) and `name .. 'Go'`.
    LentShot* NewShot(const std::string& name) {
        GameObject* go = GameObject::Create(name);
        auto* shot = go->AddComponent<LentShot>();
        Lua::PushObject(L(), shot);
        lua_setglobal(L(), name.c_str());
        Lua::PushObject(L(), go);
        lua_setglobal(L(), (name + "Go").c_str());
        return shot;
    }
    // The Lua heap in bytes.
    std::int64_t LuaHeap() const {
        return std::int64_t{lua_gc(L(), LUA_GCCOUNT, 0)} * 1024 + lua_gc(L(), LUA_GCCOUNTB, 0);
    }
};

TEST_F(LentListTest, LendingAddsNothingToTheLuaHeap) {
    LentShot* shot = NewShot("shot");
    const std::vector<std::int32_t> ids{4, 5, 6};
    Run("n = 0\n"
        "LentShot.onCollide = function(hits, count) n = n + count + hits.Count + #hits kept = hits return "
        "false end\n"
        "LentShot.onIds = function(ids) n = n + ids.Count kept2 = ids end");
    constexpr int kWarmUp = 2000;
    for (int i = 0; i < kWarmUp; ++i) { // the ring, the kinds, the compiled traces
        shot->Fire(2);
        LentShot::onIds(ids);
    }
    lua_gc(L(), LUA_GCSTOP, 0);
    const std::int64_t before = LuaHeap();
    constexpr int kCalls = 10000;
    for (int i = 0; i < kCalls; ++i) {
        shot->Fire(2);
        LentShot::onIds(ids);
    }
    EXPECT_EQ(LuaHeap(), before);
    lua_gc(L(), LUA_GCRESTART, 0);
    EXPECT_EQ(Number("return n"), (kCalls + kWarmUp) * (2 + 20 + 20 + 3));
    EXPECT_EQ(Error("return kept.Count"), kReturned);
    EXPECT_EQ(Error("return kept2[0]"),
              "list of int is no longer valid (it was lent to a script call that has returned)");
}

TEST_F(LentListTest, AViewKeptFromOneCallIsNeverTheNextCallsAndStaysInvalid) {
    LentShot* shot = NewShot("shot");
    Run("calls = 0\n"
        "LentShot.onCollide = function(hits, count)\n"
        "  calls = calls + 1\n"
        "  if calls == 1 then first = hits return false end\n"
        "  if calls == 2 then\n"
        "    same = rawequal(first, hits) or first == hits\n"
        "    local ok, e = pcall(function() return first.Count end)\n"
        "    during = tostring(ok) .. ' ' .. tostring(e) .. ' | ' .. hits.Count .. ' ' .. count\n"
        "    local okw, ew = pcall(function() hits[0] = hits[1] end)\n"
        "    write = tostring(okw) .. ' ' .. tostring(ew)\n"
        "    back = LentShot.CountOf(hits)\n"
        "  end\n"
        "  return true\n"
        "end");
    EXPECT_FALSE(shot->Fire(1));
    EXPECT_TRUE(shot->Fire(7));
    EXPECT_FALSE(Bool("return same"));
    EXPECT_EQ(String("return during"), std::string("false ") + kReturned + " | 20 7");
    EXPECT_EQ(String("return write"), "false list of RaycastHit is read-only (writing an element)");
    EXPECT_EQ(Number("return back"), 20);
    EXPECT_EQ(Error("return first[0]"), kReturned);
    EXPECT_EQ(Error("return LentShot.CountOf(first)"),
              std::string("bad argument #1 to LentShot.CountOf (") + kReturned + ")");
    EXPECT_EQ(String("return tostring(first)"), "list of RaycastHit (no longer valid)");

    // Long after: its record in the ring has been taken by later loans, and it still answers an error.
    for (int i = 0; i < 5000; ++i)
        shot->Fire(1);
    EXPECT_EQ(Error("return first.Count"), kReturned);
    EXPECT_EQ(Error("for _ in pairs(first) do end"), kReturned);
}

// A handler fires a shot again from inside its own call; the nested loan must neither end nor be ended by
// the outer one, and destroying a shot inside the nested call ends exactly the views lent with it.
TEST_F(LentListTest, NestedLoansEndEachOnItsOwn) {
    struct Case {
        const char* name;
        const char* nested;  // the shot fired inside the outer call
        const char* destroy; // the game object the nested call destroys, or nil
        const char* outerAfterNested;
        const char* innerInOuter; // the nested call's view read back in the outer call
        const char* outerAfterwards;
    };
    const std::string returned = std::string("false ") + kReturned;
    const std::string destroyed = std::string("false ") + kDestroyed;
    const Case cases[] = {
        {"same shot", "a", "nil", "true 20 2", returned.c_str(), kReturned},
        {"another shot", "b", "nil", "true 20 2", returned.c_str(), kReturned},
        {"same shot destroyed inside", "a", "aGo", destroyed.c_str(), destroyed.c_str(), kDestroyed},
        {"other shot destroyed inside", "b", "bGo", "true 20 2", destroyed.c_str(), kReturned},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vm = std::make_unique<Lua::VM>();
        LentShot* a = NewShot("a");
        const Ref<GameObject> goA = a->gameObject(), goB = NewShot("b")->gameObject();
        Run(std::string("nested, victim = ") + c.nested + ", " + c.destroy + "\n" +
            "depth = 0\n"
            "LentShot.onCollide = function(hits, count)\n"
            "  depth = depth + 1\n"
            "  if depth == 1 then\n"
            "    outer = hits\n"
            "    nested:Fire(3)\n"
            "    local ok, e = pcall(function() return hits.Count .. ' ' .. count end)\n"
            "    outerAfterNested = tostring(ok) .. ' ' .. tostring(e)\n"
            "    local ok2, e2 = pcall(function() return inner.Count end)\n"
            "    innerInOuter = tostring(ok2) .. ' ' .. tostring(e2)\n"
            "    different = not rawequal(inner, outer)\n"
            "  else\n"
            "    inner = hits\n"
            "    innerSaw = hits.Count .. ' ' .. count .. ' ' .. outer.Count\n"
            "    if victim then Object.DestroyImmediate(victim) end\n"
            "  end\n"
            "  return true\n"
            "end");
        a->Fire(2); // `a` may be gone now
        EXPECT_EQ(String("return innerSaw"), "20 3 20");
        EXPECT_EQ(String("return outerAfterNested"), c.outerAfterNested);
        EXPECT_EQ(String("return innerInOuter"), c.innerInOuter);
        EXPECT_TRUE(Bool("return different"));
        EXPECT_EQ(Error("return outer[0]"), c.outerAfterwards);
        EXPECT_NE(Error("return inner[0]"), "");
        for (const Ref<GameObject>& go : {goA, goB})
            if (go) Object::DestroyImmediate(go.get());
    }
}

// The owner dies inside its own call: the view stops answering at once and after, however the script
// reaches the list (element, size, iteration, passed back to the host).
TEST_F(LentListTest, AnOwnerDestroyedInsideItsCallEndsItsView) {
    LentShot* shot = NewShot("shot");
    Run("LentShot.onCollide = function(hits, count)\n"
        "  kept = hits\n"
        "  Object.DestroyImmediate(shotGo)\n"
        "  local out = {}\n"
        "  for _, f in ipairs({function() return hits[count - 1] end, function() return #hits end,\n"
        "                      function() for _ in pairs(hits) do end end,\n"
        "                      function() return LentShot.CountOf(hits) end}) do\n"
        "    local ok, e = pcall(f)\n"
        "    out[#out + 1] = tostring(ok) .. ' ' .. tostring(e)\n"
        "  end\n"
        "  seen = table.concat(out, '\\n')\n"
        "  return true\n"
        "end");
    EXPECT_TRUE(shot->Fire(2));
    const std::string d = std::string("false ") + kDestroyed;
    EXPECT_EQ(String("return seen"),
              d + "\n" + d + "\n" + d + "\nfalse bad argument #1 to LentShot.CountOf (" + kDestroyed + ")");
    EXPECT_EQ(Error("return kept.Count"), kDestroyed);
    // A new shot lends its own list; the dead one's view stays dead.
    LentShot* next = NewShot("next");
    Run("LentShot.onCollide = function(hits) ok = pcall(function() return kept.Count end) n = hits.Count "
        "end");
    next->Fire(1);
    EXPECT_FALSE(Bool("return ok"));
    EXPECT_EQ(Number("return n"), 20);
    Run("Object.DestroyImmediate(nextGo)");
}

// More loans open at once than the binding keeps records for: every one still reads its own list while its
// call runs, and none answers after.
TEST_F(LentListTest, LoansBeyondTheRingsSizeKeepTheirOwnLists) {
    Run("kept, bad, checked = {}, 0, 0\n"
        "LentShot.onDeep = function(a, b, c, d, e, f, g, h, depth)\n"
        "  local mine = {a, b, c, d, e, f, g, h}\n"
        "  for _, v in ipairs(mine) do kept[#kept + 1] = v end\n"
        "  if depth == 1 then\n"
        "    for i, v in ipairs(kept) do\n"
        "      checked = checked + 1\n"
        "      if v[0] ~= 140 - math.floor((i - 1) / 8) then bad = bad + 1 end\n"
        "    end\n"
        "  end\n"
        "  LentShot.Deep(depth - 1)\n"
        "  for _, v in ipairs(mine) do if v[0] ~= depth or v.Count ~= 1 then bad = bad + 1 end end\n"
        "end");
    LentShot::Deep(140);
    EXPECT_EQ(Number("return checked"), 140 * 8);
    EXPECT_EQ(Number("return bad"), 0);
    EXPECT_EQ(Number("local n = 0 for _, v in ipairs(kept) do if not pcall(function() return v[0] end) then "
                     "n = n + 1 end "
                     "end return n"),
              140 * 8);
    EXPECT_EQ(Error("return kept[1].Count"),
              "list of int is no longer valid (it was lent to a script call that has returned)");
}

} // namespace
