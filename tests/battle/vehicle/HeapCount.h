#pragma once

// Calls of the global operator new, in any of its forms, in this program so far (HeapCount.cpp
// replaces them).
long long HeapAllocations();
