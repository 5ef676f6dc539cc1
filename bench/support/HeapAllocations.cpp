// Counts the program's heap allocations: the counter behind the shared replacement of operator new and
// delete (support/CountingNew.h).
#include "HeapAllocations.h"

#include "support/CountingNew.h"

#include <atomic>

namespace {
std::atomic<long long> g_allocations{0};
} // namespace

long long HeapAllocations() {
    return g_allocations.load(std::memory_order_relaxed);
}

void CountingNewAllocated(void*, std::size_t) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
}

void CountingNewFreed(void*) noexcept {}
