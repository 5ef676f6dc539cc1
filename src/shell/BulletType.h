/*
 * Lists the integer codes of projectile kinds as compile-time constants, with a text name for some
 * of them. The class cannot be instantiated and holds no state.
 */
#pragma once

#include <cstdint>
#include <string>

namespace Game {

// Projectile kinds and weapon names. 4 and 5 are unassigned.
class BulletType {
public:
    BulletType() = delete;

    static constexpr std::int32_t COMMON = 0;
    static constexpr std::int32_t IB = 1;
    static constexpr std::int32_t AP = 2;
    static constexpr std::int32_t HE = 3;
    static constexpr std::int32_t LASER = 6;
    static constexpr std::int32_t MISSILE = 7;
    static constexpr std::int32_t GATLING = 8;
    static constexpr std::int32_t NUKE = 9;
    static constexpr std::int32_t ROCKET = 10;

    // Names exist for codes 6 to 10 only; COMMON, IB, AP and HE have none here.
    static inline const std::string LASER_NAME = "Laser";
    static inline const std::string MISSILE_NAME = "Missile";
    static inline const std::string GATLING_NAME = "Gatling";
    static inline const std::string NUKE_NAME = "Nuke";
    static inline const std::string ROCKET_NAME = "Rocket";
};

} // namespace Game
