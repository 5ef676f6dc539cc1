#pragma once

// Heap allocations of this test program so far: calls of the global operator new, and Bullet's own
// allocations (which go through its allocator hook, not operator new).
struct HeapCount {
    long long calls = 0;
    long long bytes = 0;
};
HeapCount HeapSoFar();
