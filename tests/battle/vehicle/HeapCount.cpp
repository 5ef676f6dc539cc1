// The counters behind the shared replacement of operator new and delete (support/CountingNew.h).
#include "HeapCount.h"

#include "support/CountingNew.h"

#include <atomic>

namespace {
std::atomic<long long> g_news{0};
} // namespace

long long HeapAllocations() {
    return g_news.load(std::memory_order_relaxed);
}

void CountingNewAllocated(void*, std::size_t) noexcept {
    g_news.fetch_add(1, std::memory_order_relaxed);
}

void CountingNewFreed(void*) noexcept {}
