// In a file of its own so that the compiler does not inline these operators into callers.
#include "HeapCount.h"

#include <LinearMath/btAlignedAllocator.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long long> g_calls{0}, g_bytes{0};

void* Allocate(std::size_t size) {
    g_calls.fetch_add(1, std::memory_order_relaxed);
    g_bytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* AllocateForBullet(std::size_t size) {
    g_calls.fetch_add(1, std::memory_order_relaxed);
    g_bytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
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

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
