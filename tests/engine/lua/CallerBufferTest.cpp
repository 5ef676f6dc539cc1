// Hit buffers passed to the non-allocating physics queries: written in place, the count returned, nothing
// allocated on either heap.
#include "HeapCount.h"
#include "LuaFixture.h"

#include "engine/physics/RaycastHit.h"
#include "engine/physics/ShapeColliders.h"
#include "engine/reflect/Declare.h"
#include "engine/scene/GameObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace Engine;
namespace R = Engine::Reflect;

namespace {

struct Buffers {
    static inline std::vector<RaycastHit> held;
    static inline std::function<void(const std::vector<RaycastHit>&)> onHits;
    static std::vector<RaycastHit> Make(std::int32_t n) {
        return std::vector<RaycastHit>(static_cast<std::size_t>(n));
    }
};

ENGINE_DECLARE(CallerBufferTestTypes) {
    R::Static<Buffers>("Test.Buffers")
        .StaticField<&Buffers::held>("held")
        .StaticField<&Buffers::onHits>("onHits")
        .Static<&Buffers::Make>("Make");
}

// A ground box with its top at y = 0 and a crate centred at y = 5; the ray goes down through both.
class CallerBufferTest : public LuaFixture {
protected:
    void SetUp() override {
        LuaFixture::SetUp();
        Box("Ground", Vector3(0, -0.5f, 0), Vector3(20, 1, 20));
        Box("Crate", Vector3(0, 5, 0), Vector3(1, 1, 1));
        Run("down = Ray(Vector3(0, 10, 0), Vector3.down) from, dir = Vector3(0, 10, 0), Vector3.down");
    }
    void TearDown() override {
        Buffers::held.clear();
        Buffers::onHits = nullptr;
        LuaFixture::TearDown();
    }
    static void Box(const std::string& name, const Vector3& position, const Vector3& size) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetPosition(position);
        go->AddComponent<BoxCollider>()->SetSize(size);
    }
};

TEST_F(CallerBufferTest, QueriesWriteTheCallersBufferInPlaceAndReturnTheCount) {
    struct Case {
        const char* code; // leaves the buffer in `b`; returns what the query returned
        const char* expected;
    };
    const Case cases[] = {
        {"b = Buffers.Make(4) return select('#', Physics.RaycastNonAlloc(down, b, 100, -1)) .. ' ' .. "
         "Physics.RaycastNonAlloc(down, b, 100, -1)",
         "1 2"},
        {"b = Buffers.Make(4) return Physics.RaycastNonAlloc(from, dir, b, 100, -1, QueryTriggerInteraction.Ignore)",
         "2"},
        {"b = Buffers.Make(4) return Physics.SphereCastNonAlloc(from, 0.2, dir, b, 100, -1, "
         "QueryTriggerInteraction.Ignore)",
         "2"},
        // A buffer shorter than the hits keeps the nearest.
        {"b = Buffers.Make(1) return Physics.RaycastNonAlloc(down, b, 100, -1)", "1"},
        // A Lua sequence serves too, written back element by element.
        {"b = {RaycastHit(), RaycastHit(), RaycastHit()} return Physics.RaycastNonAlloc(down, b, 100, -1)", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(String(c.code), c.expected);
        const bool sequence = Bool("return type(b) == 'table'");
        EXPECT_EQ(String(sequence ? "return b[1].collider.name" : "return b[0].collider.name"), "Crate");
        if (Number("return #b") > 1) {
            EXPECT_EQ(String(sequence ? "return b[2].collider.name" : "return b[1].collider.name"), "Ground");
        }
    }

    // The host's own list, passed through its view, is the one written.
    Buffers::held.assign(3, RaycastHit());
    EXPECT_EQ(Number("return Physics.RaycastNonAlloc(down, Buffers.held, 100, -1)"), 2);
    ASSERT_NE(Buffers::held[0].collider(), nullptr);
    EXPECT_EQ(Buffers::held[0].collider()->name(), "Crate");
    EXPECT_EQ(Buffers::held[1].collider()->name(), "Ground");
    EXPECT_EQ(Buffers::held[2].collider(), nullptr);

    // A list the host lends as const is not a buffer to write.
    Run("Buffers.onHits = function(hits) Physics.RaycastNonAlloc(down, hits, 100, -1) end");
    const std::vector<RaycastHit> lent(2);
    try {
        Buffers::onHits(lent);
        ADD_FAILURE() << "no error";
    } catch (const Lua::ScriptError& e) {
        EXPECT_NE(std::string(e.what()).find("list of RaycastHit is read-only"), std::string::npos) << e.what();
    }
    EXPECT_EQ(lent[0].collider(), nullptr);
    EXPECT_NE(Error("Physics.RaycastNonAlloc(down, 7, 100, -1)").find("bad argument #2"), std::string::npos);
}

TEST_F(CallerBufferTest, TenThousandQueriesGrowNeitherHeap) {
    Run("b = Buffers.Make(20) function cast(n) local c = 0 for i = 1, n do "
        "c = c + Physics.RaycastNonAlloc(down, b, 100, -1) end return c end");
    EXPECT_EQ(Number("return cast(100)"), 200); // warm: traces compiled, caches filled
    lua_gc(L(), LUA_GCCOLLECT, 0);
    lua_gc(L(), LUA_GCSTOP, 0);
    const int luaBefore = lua_gc(L(), LUA_GCCOUNT, 0) * 1024 + lua_gc(L(), LUA_GCCOUNTB, 0);
    const std::int64_t cxxBefore = HeapAllocations();
    lua_getglobal(L(), "cast");
    lua_pushnumber(L(), 10000);
    lua_call(L(), 1, 1);
    const std::int64_t cxxCalls = HeapAllocations() - cxxBefore;
    const int luaGrowth = lua_gc(L(), LUA_GCCOUNT, 0) * 1024 + lua_gc(L(), LUA_GCCOUNTB, 0) - luaBefore;
    EXPECT_EQ(lua_tonumber(L(), -1), 20000);
    lua_pop(L(), 1);
    lua_gc(L(), LUA_GCRESTART, 0);
    if (cxxBefore >= 0) {
        EXPECT_EQ(cxxCalls, 0);
    }
    EXPECT_LT(luaGrowth, 1024) << "Lua heap growth over 10,000 calls";
}

} // namespace
