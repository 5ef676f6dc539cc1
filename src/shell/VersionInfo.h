#pragma once

#include <cstdint>
#include <string>

namespace Game {

// Version and server information; the scripts fill it (for example from a version reply).
class VersionInfo {
public:
    std::int32_t code = 0;
    std::int32_t status = 0;
    std::int32_t fupdate = 0;
    std::int32_t review = 0;
    std::string loginurl;
    std::string assetsurl;
    std::string appurl;
    std::string ip;
};

} // namespace Game
