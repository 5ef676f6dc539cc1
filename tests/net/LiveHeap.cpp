// The counter behind the shared replacement of operator new and delete (support/CountingNew.h). Every
// form counts, so that what a delete takes off was put on by a new.
#include "LiveHeap.h"

#include "support/CountingNew.h"

#include <malloc.h>

#include <atomic>

namespace {
std::atomic<std::int64_t> g_live{0};
} // namespace

std::int64_t LiveHeapBytes() {
    return g_live.load();
}

void CountingNewAllocated(void* block, std::size_t) noexcept {
    if (block)
        g_live.fetch_add(static_cast<std::int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
}

void CountingNewFreed(void* block) noexcept {
    g_live.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
}
