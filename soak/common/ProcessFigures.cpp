/*
 * Measures a process, judges a series of measurements for growth and lays rows out as text. Both
 * readers of a process hand its /proc folder to the same two helpers, and a figure that cannot be
 * read stays at -1. Only the reader for this process adds the heap figures, which /proc does not
 * give. The growth check and the table know nothing of processes: they take plain numbers and
 * cells, so the caller picks the units.
 */
#include "ProcessFigures.h"

#include "net/LiveHeap.h"

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count (its header does not ship with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace Soak {

namespace {

void ReadStatus(const std::string& folder, ProcessFigures& f) {
    std::FILE* in = std::fopen((folder + "/status").c_str(), "r");
    if (!in) return;
    char line[256];
    while (std::fgets(line, sizeof line, in)) {
        // atol skips the blanks after the name and stops at the unit, so "VmRSS:    5120 kB" gives
        // 5120.
        if (std::strncmp(line, "Threads:", 8) == 0) f.threads = std::atol(line + 8);
        if (std::strncmp(line, "VmRSS:", 6) == 0) f.residentKb = std::atol(line + 6);
    }
    std::fclose(in);
}

long CountDescriptors(const std::string& folder) {
    DIR* d = ::opendir((folder + "/fd").c_str());
    if (!d) return -1;
    long n = 0;
    while (dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') ++n;
    ::closedir(d);
    // The test compares the text, so this process has to be named as "/proc/self"; under its own
    // number the count would be one higher.
    return n - (folder == "/proc/self" ? 1 : 0); // the listing's own descriptor
}

bool IsNumber(const std::string& cell) {
    return !cell.empty() && cell.find_first_not_of("0123456789.-+%") == std::string::npos;
}

} // namespace

std::int64_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    // Large blocks are mapped on their own and counted in hblkhd, not in uordblks, so both are
    // needed.
    const struct mallinfo2 m = mallinfo2();
    return static_cast<std::int64_t>(m.uordblks + m.hblkhd);
#endif
}

ProcessFigures ReadSelf() {
#if !defined(__SANITIZE_ADDRESS__)
    // Free pages the allocator still holds (a 16 MiB inflation's, say) go back first, so that resident
    // memory shows what is in use.
    malloc_trim(0);
#endif
    ProcessFigures f;
    ReadStatus("/proc/self", f);
    f.descriptors = CountDescriptors("/proc/self");
    // The heap is read after the /proc helpers have closed their file and folder, so their buffers
    // are not counted.
    f.newBytes = LiveHeapBytes();
    f.heapBytes = HeapInUse();
    return f;
}

// A process that is gone leaves every field at -1.
ProcessFigures ReadProcess(pid_t pid) {
    ProcessFigures f;
    const std::string folder = "/proc/" + std::to_string(pid);
    ReadStatus(folder, f);
    f.descriptors = CountDescriptors(folder);
    return f;
}

std::string GrowthFailures(const std::string& name, const std::vector<double>& values,
                           const std::vector<std::string>& at, double tolerancePercent, double slack) {
    if (values.size() < 2) return {};
    // Two to five samples give one first sample, six or more give two.
    const std::size_t first = std::clamp<std::size_t>(values.size() / 3, 1, 2);
    const double base =
        *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(first));
    // With 5 percent and a slack of 128, a base of 1000 gives the limit 1128 and a base of 4000
    // gives 4200. A value equal to the limit passes.
    const double limit = base + std::max(base * tolerancePercent / 100.0, slack);
    std::string out;
    for (std::size_t i = first; i < values.size(); ++i) {
        if (values[i] <= limit) continue;
        char line[320];
        std::snprintf(
            line, sizeof line,
            "%s grew to %.1f at %s, over its limit %.1f (the first samples' %.1f + max(%g%%, %g))\n",
            name.c_str(), values[i], i < at.size() ? at[i].c_str() : "?", limit, base, tolerancePercent,
            slack);
        out += line;
    }
    return out;
}

std::string Table::Text() const {
    std::vector<std::size_t> width;
    for (const auto& row : _rows) {
        // Rows may differ in length; the widths grow to the longest.
        if (width.size() < row.size()) width.resize(row.size(), 0);
        for (std::size_t i = 0; i < row.size(); ++i)
            width[i] = std::max(width[i], row[i].size());
    }
    std::string out;
    for (const auto& row : _rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::string pad(width[i] - row[i].size(), ' ');
            if (i > 0) line += "  ";
            line += IsNumber(row[i]) ? pad + row[i] : row[i] + pad;
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line + "\n";
    }
    return out;
}

} // namespace Soak
