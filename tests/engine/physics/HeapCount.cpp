// The counters behind the shared replacement of operator new and delete (support/CountingNew.h), and
// Bullet's allocations, which go through its allocator hook instead.
#include "HeapCount.h"

#include "support/CountingNew.h"

#include <LinearMath/btAlignedAllocator.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<long long> g_calls{0}, g_bytes{0};

void Count(std::size_t size) noexcept {
    g_calls.fetch_add(1, std::memory_order_relaxed);
    g_bytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
}

void* AllocateForBullet(std::size_t size) {
    Count(size);
    return std::malloc(size);
}
void FreeForBullet(void* p) {
    std::free(p);
}

// Before any Bullet object exists; Bullet frees what either hook allocated with free().
[[maybe_unused]] const bool g_installed = [] {
    btAlignedAllocSetCustom(&AllocateForBullet, &FreeForBullet);
    return true;
}();

} // namespace

HeapCount HeapSoFar() {
    return {g_calls.load(std::memory_order_relaxed), g_bytes.load(std::memory_order_relaxed)};
}

void CountingNewAllocated(void*, std::size_t size) noexcept {
    Count(size);
}

void CountingNewFreed(void*) noexcept {}
