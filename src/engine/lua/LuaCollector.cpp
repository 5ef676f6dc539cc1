// The collector's work, spread over frames: each frame's first call into the scripts gives the incremental
// collector a bounded slice of time, and between slices it waits. LuaJIT's own pacing steps the collector
// as the scripts allocate, which bunches the costly sweep into a few frames; the slices cost every frame
// about the same. Should the scripts allocate a heap's worth before the next slice (a long call, no
// frames), the allocator hook lets the collector step by itself again, so the heap stays bounded.
#include "engine/lua/LuaBindInternal.h"

#include "engine/loop/Time.h"
#include "engine/lua/LuaVM.h"

#include <algorithm>
#include <chrono>

namespace Engine::Lua {

using namespace detail;

namespace {

// Until the next slice the collector waits, unless the scripts allocate a heap's worth first.
void Wait(lua_State* L, BindState& s) {
    lua_gc(L, LUA_GCSTOP, 0);
    AllocHook& hook = s.alloc;
    hook.grown = 0;
    hook.limit = std::max<std::size_t>(static_cast<std::size_t>(s.gc.liveKB) * 1024, VM::kGcMinGrowth);
    hook.waiting = true;
}

} // namespace

void CollectorSlice(lua_State* L) {
    BindState* s = GetState(L);
    if (!s) return;
    s->alloc.gcFrame = Engine::Time::frameCount();
    using Clock = std::chrono::steady_clock;
    // Behind (the heap half again what lives), the slice grows, so the heap stays bounded however fast
    // the scripts allocate.
    const int startKB = lua_gc(L, LUA_GCCOUNT, 0);
    // After a cycle, the next one waits until there is garbage worth collecting: a quiet VM costs its
    // frames nothing.
    if (s->gc.resumeKB > 0 && startKB < s->gc.resumeKB) {
        Wait(L, *s);
        return;
    }
    s->gc.resumeKB = 0;
    const bool behind = s->gc.liveKB > 0 && startKB > s->gc.liveKB + s->gc.liveKB / 2;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::microseconds(VM::kFrameBudgetUs * (behind ? VM::kGcCatchUp : 1));
    // One step is a few hundred objects' work; a cycle ends in the step that returns 1.
    lua_gc(L, LUA_GCRESTART, 0);
    bool finished = false;
    do {
        finished = lua_gc(L, LUA_GCSTEP, 0) != 0;
    } while (!finished && Clock::now() < deadline);
    const int kb = lua_gc(L, LUA_GCCOUNT, 0);
    // What lives: the heap as a cycle ends, less the garbage made meanwhile, which the next cycle takes.
    // The measure follows a smaller heap at once and a larger one slowly, so that garbage made during long
    // cycles cannot ratchet it up.
    if (s->gc.liveKB == 0)
        s->gc.liveKB = kb;
    else if (finished)
        s->gc.liveKB = kb < s->gc.liveKB ? kb : s->gc.liveKB + (kb - s->gc.liveKB) / 8;
    if (finished) s->gc.resumeKB = kb + std::max(kb / 8, 1024);
    Wait(L, *s);
}

void CollectorFrameStep(lua_State* L) {
    StepCollectorIfNewFrame(L, Engine::Time::frameCount());
}

void CollectorTick(lua_State* L) {
    // One step (a size asks LuaJIT for that much work at once, which would be a stall of its own).
    lua_gc(L, LUA_GCSTEP, 0);
    // The step set the collector going by itself; until the next slice it waits again.
    if (BindState* s = GetState(L); s && s->alloc.waiting) lua_gc(L, LUA_GCSTOP, 0);
}

} // namespace Engine::Lua
