#pragma once

#include <cstdint>

// Calls of the global operator new in this program so far (HeapCount.cpp replaces it); -1 in sanitizer
// builds, which own operator new.
std::int64_t HeapAllocations();
