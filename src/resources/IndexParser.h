#pragma once

#include "resources/AssetFileInfo.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace Game {

// Reads the index text `{ "<bundle>": { "h": text, "s": int32, "b": int32, "v": text }, ... }` (strict JSON;
// other members of an entry are skipped, missing ones keep their defaults, a later duplicate bundle wins).
// A large index is read in one pass without a document tree. Throws std::runtime_error naming the fault.
std::map<std::string, std::shared_ptr<AssetFileInfo>, std::less<>> ParseIndexText(std::string_view text);

} // namespace Game
