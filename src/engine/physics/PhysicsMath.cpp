/*
 * Checks a float setting and throws std::invalid_argument for NaN, infinity or a value below its
 * limit, naming owner, field, rule and value.
 */
#include "engine/physics/PhysicsMath.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace Engine {

void CheckNumber(float value, const char* owner, const char* name, bool positive) {
    if (std::isfinite(value) && (positive ? value > 0.0f : value >= 0.0f)) return;
    throw std::invalid_argument(std::string(owner) + "." + name + " must be finite and " +
                                (positive ? "positive" : "not negative") + ", got " + std::to_string(value));
}

} // namespace Engine
