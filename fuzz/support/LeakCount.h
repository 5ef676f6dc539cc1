#pragma once
// Leak counting for the Lua-facing targets: after every input the Lua heap is collected until it stops
// shrinking, then its block count must be back where it was before the input, and every C heap block the
// input allocated (C++ objects of the modules included) must have been freed. Nothing is found by scanning
// memory, so tagged or hidden pointers do not matter. A difference aborts with the counts.
#include "FuzzLuaState.h"

#include <sanitizer/allocator_interface.h>

#include <cstdio>
#include <cstdlib>

namespace FuzzSupport {

namespace Detail {

// Blocks allocated minus blocks freed on this thread while an input runs.
inline thread_local bool counting = false;
inline thread_local long long liveDelta = 0;

inline void OnMalloc(const volatile void*, std::size_t) {
    if (counting) ++liveDelta;
}
inline void OnFree(const volatile void*) {
    if (counting) --liveDelta;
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
        if (Once(run) && Once(run)) {
            std::fprintf(stderr,
                         "leak count: the input, run twice, left %lld Lua blocks (%lld before it, %lld bytes "
                         "now) and %lld C heap blocks of its own unfreed\n",
                         heap_.blocks, before_, heap_.bytes, Detail::liveDelta);
            std::abort();
        }
    }

private:
    // True when the input left something.
    template <class Run> bool Once(Run& run) {
        before_ = heap_.blocks;
        Detail::liveDelta = 0;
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
