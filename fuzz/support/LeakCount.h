#pragma once
// Leak counting for the Lua-facing targets: after every input the Lua heap is collected until it stops
// shrinking, then its block count must be back where it was before the input, and every C heap block the
// input allocated (C++ objects of the modules included) must have been freed. Nothing is found by scanning
// memory, so tagged or hidden pointers do not matter. A difference aborts with the counts.
#include "FuzzLuaState.h"

#include <sanitizer/allocator_interface.h>
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>

#include <cstdio>
#include <cstdlib>

namespace FuzzSupport {

namespace Detail {

// Blocks allocated minus blocks freed on this thread while an input runs.
inline thread_local bool counting = false;
inline thread_local long long liveDelta = 0;

// On the run that decides, the blocks themselves (a fixed table: the hooks must not allocate), so the
// report can show where the survivors were allocated.
inline thread_local bool tracing = false;
constexpr int kTraced = 4096;
inline thread_local const volatile void* traced[kTraced];
inline thread_local int tracedCount = 0;

inline void OnMalloc(const volatile void* block, std::size_t) {
    if (!counting) return;
    ++liveDelta;
    if (tracing && tracedCount < kTraced) traced[tracedCount++] = block;
}
inline void OnFree(const volatile void* block) {
    if (!counting) return;
    --liveDelta;
    if (tracing)
        for (int i = 0; i < tracedCount; ++i)
            if (traced[i] == block) {
                traced[i] = traced[--tracedCount];
                break;
            }
}

inline void ReportSurvivors() {
    for (int i = 0; i < tracedCount && i < 8; ++i) {
        void* block = const_cast<void*>(traced[i]);
        void* frames[16];
        int thread = 0;
        const std::size_t depth = __asan_get_alloc_stack(block, frames, 16, &thread);
        std::fprintf(stderr, "leak count: block %p of %zu bytes, allocated at:\n", block,
                     __sanitizer_get_allocated_size(block));
        for (std::size_t f = 0; f < depth; ++f) {
            char line[512];
            __sanitizer_symbolize_pc(frames[f], "    %p %F %L", line, sizeof line);
            std::fprintf(stderr, "%s\n", line);
        }
    }
}

} // namespace Detail

class LeakCount {
public:
    // `state` may be null for a target that makes and closes its own state per input (then only the C
    // heap and `heap` reaching zero are checked). The first `warmUp` inputs fill lazy caches unchecked.
    LeakCount(lua_State* state, const LuaHeap& heap, int warmUp = 64)
        : state_(state), heap_(heap), warmUp_(warmUp) {
        static const int hooks = __sanitizer_install_malloc_and_free_hooks(Detail::OnMalloc, Detail::OnFree);
        if (hooks == 0) {
            std::fprintf(stderr, "leak count: the allocator takes no hooks\n");
            std::abort();
        }
    }

    // Runs one input through `run`. What is left the first time may be a cache the input's path fills
    // once (libprotobuf makes some of its defaults on first use); the input run again must then leave
    // nothing.
    template <class Run> void Check(Run&& run) {
        if (Once(run, false) && Once(run, true)) {
            std::fprintf(stderr,
                         "leak count: the input, run twice, left %lld Lua blocks (%lld before it, %lld bytes "
                         "now) and %lld C heap blocks of its own unfreed\n",
                         heap_.blocks, before_, heap_.bytes, Detail::liveDelta);
            Detail::ReportSurvivors();
            std::abort();
        }
    }

private:
    // True when the input left something.
    template <class Run> bool Once(Run& run, bool trace) {
        before_ = heap_.blocks;
        Detail::liveDelta = 0;
        Detail::tracedCount = 0;
        Detail::tracing = trace;
        Detail::counting = true;
        run();
        Settle();
        Detail::counting = false;
        if (warmUp_ > 0) {
            --warmUp_;
            return false;
        }
        return heap_.blocks != before_ || Detail::liveDelta != 0;
    }

    // Full collections until the block count holds: finalizers can free what the previous pass kept.
    void Settle() {
        if (!state_) return;
        long long before = -1;
        for (int pass = 0; pass < 8 && heap_.blocks != before; ++pass) {
            before = heap_.blocks;
            lua_gc(state_, LUA_GCCOLLECT, 0);
        }
    }

    lua_State* state_;
    const LuaHeap& heap_;
    int warmUp_;
    long long before_ = 0; // settled Lua blocks before the input's last run
};

} // namespace FuzzSupport
