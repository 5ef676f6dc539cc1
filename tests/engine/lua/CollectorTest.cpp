// The collector's work spread over frames: garbage goes away frame by frame without a whole collection,
// and a long call that allocates without frames still keeps the heap bounded.
#include "LuaFixture.h"

#include "engine/reflect/Declare.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Engine;
namespace R = Engine::Reflect;

namespace {

// A host record whose destructions count: released once the scripts let go of it and a cycle passes.
struct Token {
    static inline int alive = 0;
    Token() { ++alive; }
    Token(const Token&) { ++alive; }
    ~Token() { --alive; }
};

ENGINE_DECLARE(CollectorTestTypes) {
    R::Record<Token>("Test.Token").Constructor<>();
}

class CollectorTest : public LuaFixture {
protected:
    int HeapKB() const { return lua_gc(L(), LUA_GCCOUNT, 0); }
    // One frame: the engine's, then the script's per-frame call through the host.
    void Frame() {
        player->RunFrame();
        Run("frame()");
    }
};

TEST_F(CollectorTest, HostObjectsLetGoAreReleasedOverFramesWithoutAWholeCollection) {
    Run("live = {} for i = 1, 200000 do live[i] = { i, 'kept ' .. i } end\n"
        "tokens = {} for i = 1, 500 do tokens[i] = Token() end\n"
        "function frame() for i = 1, 2000 do last = { i } end end");
    ASSERT_EQ(Token::alive, 500);
    Run("tokens = nil");
    // The housekeeping tick is one bounded step: over a heap this size it cannot finish a cycle.
    vm->Tick();
    EXPECT_EQ(Token::alive, 500) << "the tick ran a whole collection";
    int frames = 0;
    while (Token::alive > 0 && frames < 100000) {
        Frame();
        ++frames;
        if (frames % 60 == 0) vm->Tick();
    }
    EXPECT_EQ(Token::alive, 0) << "after " << frames << " frames";
}

TEST_F(CollectorTest, ALongCallWithoutFramesKeepsTheHeapBounded) {
    Run("function frame() end");
    Frame(); // the collector now waits for the next frame's slice
    const int before = HeapKB();
    // 200 MB of garbage in one call, no frame in between.
    Run("for i = 1, 2000000 do last = { i, i + 1, i + 2, i + 3, i + 4, i + 5, i + 6, i + 7 } end");
    EXPECT_LT(HeapKB() - before, 64 * 1024) << "the heap grew without bound";
}

} // namespace
