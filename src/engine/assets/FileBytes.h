#pragma once

#include <optional>
#include <string>

namespace Engine {

// Whole-file reads that tell a failed read from an empty file: a folder, a file that cannot be opened or a
// read error is a failure with its reason, never "no bytes".
namespace FileBytes {

// The file's bytes, or nullopt with `error` set to the reason ("is a folder", "No such file or
// directory", ...).
std::optional<std::string> TryRead(const std::string& path, std::string& error);
// The file's bytes; throws std::runtime_error "'<path>': <reason>" when they cannot be read.
std::string Read(const std::string& path);

} // namespace FileBytes
} // namespace Engine
