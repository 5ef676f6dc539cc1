// The counting allocator that this program's allocation tests read: every form of operator new counts
// and each is given back through its matching delete without the sanitizers seeing a mismatch.
#include "HeapCount.h"

#include "engine/anim/AnimationCurve.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

namespace {

// Keeps the compiler from dropping an allocation whose memory is never read.
void Use(void* p) {
    // The empty assembly takes the pointer as an input and declares memory clobbered, so the
    // compiler must assume the block is read here. Without it the memset and the whole new/delete
    // pair could be optimised away and the count would not move.
    asm volatile("" : : "g"(p) : "memory");
}

// Alignment 64 is above what plain operator new promises on common platforms, so new Wide picks
// the align_val_t overloads. Its size rounds up from 100 to 128 bytes.
struct alignas(64) Wide {
    char bytes[100];
};

TEST(HeapCountTest, EveryFormCountsAndFreesThroughItsPair) {
    constexpr std::size_t size = 40;
    constexpr auto wide = std::align_val_t{64};
    // One allocation form with the release that must accept its block. Alignment 1 makes the
    // remainder check pass for any address, so only the aligned rows really test it.
    struct Row {
        const char* form;
        std::size_t alignment;
        std::function<void*()> allocate;
        std::function<void(void*)> release;
    };
    // The table is built before the first count is read, so the vector's own allocations stay out
    // of the differences.
    const std::vector<Row> rows = {
        {"new", 1, [] { return ::operator new(size); }, [](void* p) { ::operator delete(p); }},
        {"new, sized delete", 1, [] { return ::operator new(size); },
         [](void* p) { ::operator delete(p, size); }},
        {"new[]", 1, [] { return ::operator new[](size); }, [](void* p) { ::operator delete[](p); }},
        {"new[], sized delete[]", 1, [] { return ::operator new[](size); },
         [](void* p) { ::operator delete[](p, size); }},
        {"nothrow new", 1, [] { return ::operator new(size, std::nothrow); },
         [](void* p) { ::operator delete(p, std::nothrow); }},
        {"nothrow new, plain delete", 1, [] { return ::operator new(size, std::nothrow); },
         [](void* p) { ::operator delete(p); }},
        {"nothrow new[]", 1, [] { return ::operator new[](size, std::nothrow); },
         [](void* p) { ::operator delete[](p, std::nothrow); }},
        {"aligned new", 64, [] { return ::operator new(size, wide); },
         [](void* p) { ::operator delete(p, wide); }},
        {"aligned new, sized delete", 64, [] { return ::operator new(size, wide); },
         [](void* p) { ::operator delete(p, size, wide); }},
        {"aligned new[]", 64, [] { return ::operator new[](size, wide); },
         [](void* p) { ::operator delete[](p, wide); }},
        {"aligned new[], sized delete[]", 64, [] { return ::operator new[](size, wide); },
         [](void* p) { ::operator delete[](p, size, wide); }},
        {"aligned nothrow new", 64, [] { return ::operator new(size, wide, std::nothrow); },
         [](void* p) { ::operator delete(p, wide, std::nothrow); }},
        {"aligned nothrow new[]", 64, [] { return ::operator new[](size, wide, std::nothrow); },
         [](void* p) { ::operator delete[](p, wide, std::nothrow); }},
        {"new-expression of an over-aligned type", 64, [] { return static_cast<void*>(new Wide); },
         [](void* p) { delete static_cast<Wide*>(p); }},
        {"new[]-expression of an over-aligned type", 64, [] { return static_cast<void*>(new Wide[3]); },
         [](void* p) { delete[] static_cast<Wide*>(p); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.form);
        // The counter covers the whole program and is not reset, so each row measures a
        // difference.
        const long long before = HeapAllocations();
        void* p = row.allocate();
        // Exactly one: 0 would mean a form that bypasses the counter, 2 a form that counts again
        // while forwarding to another.
        EXPECT_EQ(HeapAllocations() - before, 1);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % row.alignment, 0u);
        // Writes the 40 bytes that the direct calls request; the Wide rows hold at least 128, so
        // it fits them too.
        std::memset(p, 0x5a, size);
        Use(p);
        row.release(p);
    }
}

TEST(HeapCountTest, UnsortedCurveKeysSortWithTheStandardLibraryBuffer) {
    // The sort takes a scratch buffer with the nothrow new and hands it back through plain delete.
    const long long before = HeapAllocations();
    // Times 2, 0, 1 are out of order, so the constructor has to sort them.
    const Engine::AnimationCurve curve{{2.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.5f}};
    // Asks only for growth, because the curve's own storage may add to the sort's buffer.
    EXPECT_GT(HeapAllocations(), before);
    ASSERT_EQ(curve.length(), 3);
    EXPECT_EQ(curve[0].time, 0.0f);
    EXPECT_EQ(curve[1].time, 1.0f);
    EXPECT_EQ(curve[2].time, 2.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(1.0f), 0.5f);
}

} // namespace
