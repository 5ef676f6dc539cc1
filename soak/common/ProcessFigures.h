#pragma once

// What a long run watches of a process: threads, descriptors and resident memory from /proc, and the heap
// in use (the C++ allocations counted by the program's own operator new, and the C allocator's total).
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Soak {

struct ProcessFigures {
    long threads = -1;           // "Threads:" of /proc/PID/status
    long descriptors = -1;       // entries of /proc/PID/fd
    long residentKb = -1;        // "VmRSS:"
    std::int64_t newBytes = -1;  // live operator new blocks (this process only)
    std::int64_t heapBytes = -1; // the C allocator's bytes in use (this process only)
};

// The figures of this process, with its heap; the C allocator gives its free pages back first.
ProcessFigures ReadSelf();
// The /proc figures of another process; the heap ones stay -1.
ProcessFigures ReadProcess(pid_t pid);

// Under the address sanitizer freed blocks wait in its quarantine, so resident memory says nothing of
// growth there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizerHoldsFreedMemory = true;
#else
inline constexpr bool kSanitizerHoldsFreedMemory = false;
#endif

// Bytes the C allocator holds for the program: the sanitizer's count in its builds, mallinfo2 otherwise.
std::int64_t HeapInUse();

// The failure text when a later value of `values` (one per sample, `at` naming each) exceeds the largest
// of the first ones (a third of the samples, one or two: they take in the warm-up) by more than
// max(tolerancePercent of it, slack); empty when none does.
std::string GrowthFailures(const std::string& name, const std::vector<double>& values,
                           const std::vector<std::string>& at, double tolerancePercent, double slack);

// A plain text table: a header row, then rows, each column as wide as its widest cell, numbers right.
class Table {
public:
    explicit Table(std::vector<std::string> header) : _rows{std::move(header)} {}
    void Add(std::vector<std::string> row) { _rows.push_back(std::move(row)); }
    std::string Text() const;

private:
    std::vector<std::vector<std::string>> _rows;
};

} // namespace Soak
