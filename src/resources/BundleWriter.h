#pragma once

#include "resources/AssetFileInfo.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Game {

// Writes what the bundle loader reads: archive files (an 18-byte prefix, then a ZIP) and the index.
namespace BundleWriter {

// The 18 bytes written before every archive; the loader skips them unread.
extern const char PREFIX[19];

struct Entry {
    std::string name; // the entry path
    std::string bytes;
};

// The whole archive file in memory: the prefix, then the ZIP. Entries whose name ends in ".png" or
// ".gc64.bytes" are stored, the rest deflated. Throws std::runtime_error naming the fault.
std::string ArchiveBytes(const std::vector<Entry>& entries);
// ArchiveBytes written to `path` atomically (a temporary file renamed into place). Entries whose name ends in
// ".png" or
// ".gc64.bytes" are stored, the rest deflated. Throws std::runtime_error naming the file and the fault.
void WriteArchive(const std::string& path, const std::vector<Entry>& entries);
// The index JSON: { "<bundle>": { "h", "s", "b", "v" } }, keys sorted.
std::string IndexJson(const std::map<std::string, AssetFileInfo>& infos);
// The LZMA container of IndexJson, written atomically.
void WriteIndex(const std::string& path, const std::map<std::string, AssetFileInfo>& infos);
// Writes `bytes` to `path` through a temporary file renamed into place.
void WriteFileAtomically(const std::string& path, const std::string& bytes);

} // namespace BundleWriter
} // namespace Game
