#pragma once

#include <string>

namespace Game {

// Turret aim modes.
class TurretAimType {
public:
    TurretAimType() = delete;

    static inline const std::string LOS = "LOS";   // line of sight
    static inline const std::string NLOS = "NLOS"; // beyond line of sight
};

} // namespace Game
