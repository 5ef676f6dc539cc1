#pragma once

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tools {

// A content source tree that cannot be packed; the message says where and why.
class PackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PackOptions {
    bool keepSource = false; // script entries hold Lua source instead of bytecode
    // One line per bundle as it is written.
    std::function<void(const std::string&)> progress;
};

struct PackSummary {
    int bundles = 0; // the manifest bundle included
    int files = 0;   // archive entries
    long long bytesIn = 0;
    long long bytesOut = 0; // archives and index
};

// Turns SRC (one folder per bundle) into OUT (archives, the manifest archive, the index "files").
// Everything is read and checked before the first file is written; the index is written last and
// atomically, so a failed pack never leaves a half-written one. Throws PackError.
PackSummary Pack(const std::string& src, const std::string& out, const PackOptions& options);

// Bundle name -> direct dependencies, to the transitive lists in load order (dependencies of a dependency
// first). Throws PackError naming a cycle ("a -> b -> a") or an unknown bundle.
std::map<std::string, std::vector<std::string>>
TransitiveDependencies(const std::map<std::string, std::vector<std::string>>& direct);

} // namespace Tools
