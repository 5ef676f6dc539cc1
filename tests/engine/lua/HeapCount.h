#pragma once

#include <cstdint>

// Calls of the global operator new in this program so far (HeapCount.cpp replaces it).
std::int64_t HeapAllocations();
