// Elements of lent lists of records, as a shot's handler reads its hits: `hits[i]` reads the lent element
// in place (nothing on the Lua heap), and an element kept past its call or its owner answers an error.
#include "LuaFixture.h"

#include "engine/lua/LuaBind.h"
#include "engine/physics/RaycastHit.h"
#include "engine/physics/ShapeColliders.h"
#include "engine/reflect/Any.h"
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

// A record with a method and no FFI form (its text is not a number).
struct Note {
    std::string text;
    float weight = 1.0f;
    float Weighted(float k) const { return weight * k; }
};

// Lends its hits and its notes with itself as the owner.
struct ElementShot : Component {
    std::vector<RaycastHit> hits;
    std::vector<Note> notes{{"a", 1.0f}, {"b", 2.0f}};
    static inline std::function<bool(R::OwnedList<std::vector<RaycastHit>>, std::int32_t)> onCollide;
    static inline std::function<void(R::OwnedList<std::vector<Note>>)> onNotes;
    bool Fire(std::int32_t count) {
        const auto callback = onCollide; // the script may destroy this shot
        return callback({hits, this}, count);
    }
    void Tell() {
        const auto callback = onNotes;
        callback({notes, this});
    }
    static float DistanceOf(const RaycastHit& hit) { return hit.distance(); }
    // Destroys `victim` (the lending shot's object) before it reads the hit it was passed.
    static float DestroyThenDistance(GameObject* victim, const RaycastHit& hit) {
        Object::DestroyImmediate(victim);
        return hit.distance();
    }
    // A plain list handed over: the script owns it, and its elements are copies.
    // A general value holding a copy of its own.
    static float HeldDistance(const R::Any& v) {
        const auto* held = v.AsHeld();
        return held && held->type->name == "RaycastHit"
                   ? static_cast<const RaycastHit*>(held->pointer.get())->distance()
                   : -1.0f;
    }
    static Vector3 Up() { return Vector3(0, 1, 0); }
    static std::vector<RaycastHit> Copies() {
        return {RaycastHit(nullptr, Vector3(1, 2, 3), Vector3(0, 1, 0), 4)};
    }
};

ENGINE_DECLARE(LentElementTestTypes) {
    R::Value<Note>("Test.Note")
        .Constructor<>()
        .Field<&Note::text>("text")
        .Field<&Note::weight>("weight")
        .Method<&Note::Weighted>("Weighted", {"k"});
    R::Class<ElementShot>("Test.ElementShot")
        .Base<Component>()
        .StaticField<&ElementShot::onCollide>("onCollide")
        .StaticField<&ElementShot::onNotes>("onNotes")
        .Method<&ElementShot::Fire>("Fire")
        .Method<&ElementShot::Tell>("Tell")
        .Static<&ElementShot::DistanceOf>("DistanceOf")
        .Static<&ElementShot::DestroyThenDistance>("DestroyThenDistance")
        .Static<&ElementShot::HeldDistance>("HeldDistance")
        .Static<&ElementShot::Up>("Up")
        .Static<&ElementShot::Copies>("Copies");
}

std::string Returned(int index) {
    return "element " + std::to_string(index) +
           " of a lent list of RaycastHit is no longer valid (it was lent to a script call that has "
           "returned)";
}
std::string Destroyed(int index) {
    return "element " + std::to_string(index) +
           " of a lent list of RaycastHit is no longer valid (ElementShot was destroyed)";
}

class LentElementTest : public LuaFixture {
protected:
    void TearDown() override {
        ElementShot::onCollide = nullptr;
        ElementShot::onNotes = nullptr;
        for (const Ref<GameObject>& go : made)
            if (go) Object::DestroyImmediate(go.get());
        LuaFixture::TearDown();
    }
    // A shot with three hits on colliders of their own (globals c0..c2), as `name` and `name .. 'Go'`.
    ElementShot* NewShot(const std::string& name) {
        GameObject* go = GameObject::Create(name);
        made.emplace_back(go);
        auto* shot = go->AddComponent<ElementShot>();
        for (int i = 0; i < 3; ++i) {
            GameObject* target = GameObject::Create(name + "Target" + std::to_string(i));
            made.emplace_back(target);
            auto* collider = target->AddComponent<SphereCollider>();
            shot->hits.emplace_back(collider, Vector3(float(i), 1, 2), Vector3(0, 0, 1), 0.5f + float(i));
            Lua::PushObject(L(), collider);
            lua_setglobal(L(), ("c" + std::to_string(i)).c_str());
        }
        Lua::PushObject(L(), shot);
        lua_setglobal(L(), name.c_str());
        Lua::PushObject(L(), go);
        lua_setglobal(L(), (name + "Go").c_str());
        return shot;
    }
    std::int64_t LuaHeap() const {
        return std::int64_t{lua_gc(L(), LUA_GCCOUNT, 0)} * 1024 + lua_gc(L(), LUA_GCCOUNTB, 0);
    }
    // The Lua heap's growth over `calls` fires of `shot` with the collector stopped, after a warm-up.
    std::int64_t Growth(ElementShot* shot, int calls) {
        for (int i = 0; i < 2000; ++i) // the ring, the element kinds, the compiled traces
            shot->Fire(3);
        lua_gc(L(), LUA_GCSTOP, 0);
        const std::int64_t before = LuaHeap();
        for (int i = 0; i < calls; ++i)
            shot->Fire(3);
        const std::int64_t grown = LuaHeap() - before;
        lua_gc(L(), LUA_GCRESTART, 0);
        return grown;
    }
    std::vector<Ref<GameObject>> made;
};

TEST_F(LentElementTest, ReadingEveryFieldOfEveryHitAddsNothingToTheLuaHeap) {
    ElementShot* shot = NewShot("shot");
    Run("n, sum, bad = 0, 0, 0\n"
        "local cs = {[0] = c0, c1, c2}\n"
        "ElementShot.onCollide = function(hits, count)\n"
        "  for i = 0, count - 1 do\n"
        "    local h = hits[i]\n"
        "    if h.collider ~= cs[i] or h.rigidbody ~= nil or h.transform ~= cs[i].transform then bad = bad + "
        "1 end\n"
        "    sum = sum + h.distance\n"
        "  end\n"
        "  n = n + 1\n"
        "  return false\n"
        "end");
    constexpr int kCalls = 10000;
    EXPECT_EQ(Growth(shot, kCalls), 0);
    EXPECT_EQ(Number("return bad"), 0);
    EXPECT_EQ(Number("return sum"), (kCalls + 2000) * (0.5 + 1.5 + 2.5));

    // The vector fields come back as values, as before: they are all that reading them costs.
    Run("ElementShot.onCollide = function(hits, count)\n"
        "  for i = 0, count - 1 do\n"
        "    local h = hits[i]\n"
        "    sum = sum + h.point.x + h.normal.z + h.distance\n"
        "    bad = bad + (h.collider and 0 or 1)\n"
        "  end\n"
        "  return false\n"
        "end");
    const std::int64_t everything = Growth(shot, 1000);
    Run("ElementShot.onCollide = function(hits, count)\n"
        "  for i = 0, count - 1 do sum = sum + ElementShot.Up().y + ElementShot.Up().x + i end\n"
        "  return false\n"
        "end");
    EXPECT_EQ(everything, Growth(shot, 1000));
    EXPECT_EQ(Number("return bad"), 0);
}

// A kept element, however the script reaches it, answers an error naming it once its loan has ended; the
// host never reads the list behind it.
TEST_F(LentElementTest, AKeptElementAnswersNoLongerValid) {
    struct Case {
        const char* name;
        const char* inCall; // run inside the handler after `kept = hits[1]`
        bool destroyed;
    };
    const Case cases[] = {
        {"call returned", "", false},
        {"owner destroyed inside the call", "Object.DestroyImmediate(shotGo)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vm = std::make_unique<Lua::VM>();
        ElementShot* shot = NewShot("shot");
        Run(std::string("ElementShot.onCollide = function(hits, count)\n"
                        "  kept = hits[1]\n"
                        "  before = kept.distance\n") +
            c.inCall +
            "\n"
            "  local ok, e = pcall(function() return kept.distance end)\n"
            "  during = tostring(ok) .. ' ' .. tostring(e)\n"
            "  return true\n"
            "end");
        shot->Fire(3);
        const std::string gone = c.destroyed ? Destroyed(1) : Returned(1);
        EXPECT_EQ(Number("return before"), 1.5);
        EXPECT_EQ(String("return during"),
                  c.destroyed ? "false " + gone + " (reading distance)" : "true 1.5");
        EXPECT_EQ(Error("return kept.collider"), gone + " (reading collider)");
        EXPECT_EQ(Error("return kept.point"), gone + " (reading point)");
        EXPECT_EQ(Error("return ElementShot.DistanceOf(kept)"),
                  "bad argument #1 to ElementShot.DistanceOf (" + gone + ")");
        EXPECT_EQ(String("return tostring(kept)"),
                  "RaycastHit (element 1 of a lent list of RaycastHit, no longer valid)");
        // Long after, its loan's record taken by later loans of another shot.
        Run("ElementShot.onCollide = function() return false end");
        if (c.destroyed) shot = NewShot("other");
        for (int i = 0; i < 3000; ++i)
            shot->Fire(1);
        EXPECT_EQ(Error("return kept.distance"), Returned(1) + " (reading distance)");
    }
}

// Equality, identity, tostring and writes.
TEST_F(LentElementTest, AnElementIsTheSameValueForItsLoanAndIndexOnly) {
    ElementShot* shot = NewShot("shot");
    Run("calls = 0\n"
        "ElementShot.onCollide = function(hits, count)\n"
        "  calls = calls + 1\n"
        "  if calls == 1 then previous = hits[0] return false end\n"
        "  same = hits[0] == hits[0] and rawequal(hits[0], hits[0])\n"
        "  other = hits[0] == hits[1]\n"
        "  earlier = previous == hits[0]\n"
        "  kind = type(hits[0])\n"
        "  text = tostring(hits[2])\n"
        "  local ok, e = pcall(function() hits[0].distance = 9 end)\n"
        "  write = tostring(ok) .. ' ' .. tostring(e) .. ' ' .. hits[0].distance\n"
        "  missing = hits[0].nothing\n"
        "  local iterated = {}\n"
        "  for i, h in pairs(hits) do if i < count then iterated[#iterated + 1] = h.distance end end\n"
        "  walk = table.concat(iterated, ' ')\n"
        "  return false\n"
        "end");
    shot->Fire(3);
    shot->Fire(3);
    EXPECT_TRUE(Bool("return same"));
    EXPECT_FALSE(Bool("return other"));
    EXPECT_FALSE(Bool("return earlier"));
    EXPECT_EQ(String("return kind"), "userdata");
    EXPECT_EQ(String("return text"), "RaycastHit (element 2 of a lent list of RaycastHit)");
    EXPECT_EQ(
        String("return write"),
        "false element 0 of a lent list of RaycastHit is read-only (writing distance; copy its fields to "
        "change them) 0.5");
    EXPECT_TRUE(Bool("return missing == nil"));
    EXPECT_EQ(String("return walk"), "0.5 1.5 2.5");
    EXPECT_EQ(shot->hits[0].distance(), 0.5f);
}

// A handler fires the shot again: each call's elements read their own loan, the outer ones stay readable
// inside the nested call, the nested ones end with it, and a destruction inside ends both.
TEST_F(LentElementTest, ElementsOfNestedLoansEndEachWithTheirOwn) {
    for (const bool destroyInside : {false, true}) {
        SCOPED_TRACE(destroyInside ? "destroyed inside the nested call" : "nothing destroyed");
        vm = std::make_unique<Lua::VM>();
        ElementShot* shot = NewShot("shot");
        Run(std::string("destroy = ") + (destroyInside ? "true" : "false") +
            "\n"
            "depth = 0\n"
            "ElementShot.onCollide = function(hits, count)\n"
            "  depth = depth + 1\n"
            "  if depth == 1 then\n"
            "    outer, outerFirst = hits[2], hits[0]\n"
            "    shot:Fire(1)\n"
            "    local ok, e = pcall(function() return outer.distance end)\n"
            "    outerAfter = tostring(ok) .. ' ' .. tostring(e)\n"
            "    local ok2, e2 = pcall(function() return inner.distance end)\n"
            "    innerAfter = tostring(ok2) .. ' ' .. tostring(e2)\n"

            "  else\n"
            "    inner = hits[0]\n"
            "    differ = inner ~= outerFirst\n"
            "    innerSaw = inner.distance .. ' ' .. outer.distance .. ' ' .. count\n"
            "    if destroy then Object.DestroyImmediate(shotGo) end\n"
            "  end\n"
            "  return false\n"
            "end");
        shot->Fire(3);
        EXPECT_EQ(String("return innerSaw"), "0.5 2.5 1");
        EXPECT_TRUE(Bool("return differ"));
        if (destroyInside) {
            EXPECT_EQ(String("return outerAfter"), "false " + Destroyed(2) + " (reading distance)");
            EXPECT_EQ(String("return innerAfter"), "false " + Destroyed(0) + " (reading distance)");
        } else {
            EXPECT_EQ(String("return outerAfter"), "true 2.5");
            EXPECT_EQ(String("return innerAfter"), "false " + Returned(0) + " (reading distance)");
            EXPECT_EQ(Error("return outer.distance"), Returned(2) + " (reading distance)");
        }
    }
}

// Host functions taking the record get a copy read through the loan, which outlives what the function does
// to the list; methods run on such a copy; elements of other types do not pass.
TEST_F(LentElementTest, AnElementPassedToTheHostIsReadThroughItsLoan) {
    ElementShot* shot = NewShot("shot");
    Run("ElementShot.onCollide = function(hits, count)\n"
        "  local first = hits[0]\n"
        "  direct = ElementShot.DistanceOf(hits[2]) .. ' ' .. ElementShot.HeldDistance(hits[0])\n"
        "  afterDestroy = ElementShot.DestroyThenDistance(shotGo, hits[1])\n"
        "  local ok, e = pcall(function() return ElementShot.DistanceOf(first) end)\n"
        "  later = tostring(ok) .. ' ' .. tostring(e)\n"
        "  return false\n"
        "end\n"
        "ElementShot.onNotes = function(notes)\n"
        "  weighted = notes[1]:Weighted(3) .. ' ' .. notes[0].text .. ' ' .. tostring(notes[1])\n"
        "  local ok, e = pcall(function() return ElementShot.DistanceOf(notes[0]) end)\n"
        "  wrong = tostring(ok) .. ' ' .. tostring(e)\n"
        "  keptNote = notes[0]\n"
        "end");
    shot->Tell();
    EXPECT_EQ(String("return weighted"), "6 a Note (element 1 of a lent list of Note)");
    EXPECT_EQ(String("return wrong"),
              "false bad argument #1 to ElementShot.DistanceOf (RaycastHit expected, got Note)");
    EXPECT_EQ(Error("return keptNote:Weighted(2)"),
              "element 0 of a lent list of Note is no longer valid (it was lent to a script call that has "
              "returned) (reading Weighted)");
    shot->Fire(3); // the shot is gone by the end
    EXPECT_EQ(String("return direct"), "2.5 0.5");
    EXPECT_EQ(Number("return afterDestroy"), 1.5);
    EXPECT_EQ(String("return later"),
              "false bad argument #1 to ElementShot.DistanceOf (" + Destroyed(0) + ")");
}

// Lists the script owns keep handing out copies, which stay readable.
TEST_F(LentElementTest, ElementsOfAPlainListAreCopies) {
    Run("local list = ElementShot.Copies()\n"
        "first, again = list[0], list[0]\n"
        "list = nil collectgarbage()");
    EXPECT_FALSE(Bool("return rawequal(first, again)"));
    EXPECT_EQ(Number("return first.distance + first.point.y"), 6);
}

} // namespace
