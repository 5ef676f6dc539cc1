#pragma once

#include <cstdint>

// Bytes held by live C++ allocations of this process, on every thread (the test program replaces the
// global allocation functions to count them).
std::int64_t LiveHeapBytes();
