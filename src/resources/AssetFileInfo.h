#pragma once

#include <cstdint>
#include <string>

namespace Game {

// One entry of the asset index; the JSON member names are the field names.
class AssetFileInfo {
public:
    std::string h;      // the bundle's file name in the download and shipped folders
    std::int32_t s = 0; // carried for the scripts
    std::int32_t b = 0; // carried for the scripts
    std::string v;      // carried for the scripts
};

} // namespace Game
