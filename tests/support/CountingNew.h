#pragma once

#include <cstddef>

// Every form of the global operator new and delete (plain, array, nothrow, aligned, sized), replaced
// once for the programs that link tank_counting_new, all on malloc, aligned_alloc and free: a form left
// out would come from the runtime (the sanitizers' own, in their builds), and memory taken by one
// allocator and given back to the other is a mismatch. The standard library's sort, for one, takes its
// buffer with the nothrow form and frees it with the plain one.
//
// Each program defines the two hooks with its own counters.

// After every operator new: the block it got (null when out of memory) and the size asked for.
void CountingNewAllocated(void* block, std::size_t size) noexcept;
// Before every operator delete frees a block (never called for null).
void CountingNewFreed(void* block) noexcept;
