/*
 * Keeps one atomic tally that the allocation and free hooks move and LiveBlocks reads.
 */
#include "LiveBlocks.h"

#include "support/CountingNew.h"

#include <atomic>

namespace {
std::atomic<long long> g_live{0};
} // namespace

void CountingNewAllocated(void* block, std::size_t) noexcept {
    // A null block leaves the tally unchanged.
    if (block) g_live.fetch_add(1, std::memory_order_relaxed);
}

void CountingNewFreed(void*) noexcept {
    // The pointer is not looked at, so every call lowers the tally, even one for null.
    g_live.fetch_sub(1, std::memory_order_relaxed);
}

long long LiveBlocks() {
    return g_live.load(std::memory_order_relaxed);
}
