#include "BulletAllocations.h"

#include "HeapAllocations.h"

#include <LinearMath/btAlignedAllocator.h>

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<long long> g_bulletAllocations{0};

void* CountedBulletAlloc(std::size_t size) {
    g_bulletAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size);
}
void BulletFree(void* p) {
    std::free(p);
}
} // namespace

void CountBulletAllocations() {
    btAlignedAllocSetCustom(&CountedBulletAlloc, &BulletFree);
}

long long AllHeapAllocations() {
    return HeapAllocations() + g_bulletAllocations.load(std::memory_order_relaxed);
}
