#pragma once

#include <cmath>
#include <stdexcept>
#include <string>

namespace Engine {

// `value` when it is a finite number of 0 or more; else throws std::invalid_argument naming owner.property.
inline float NonNegativeArgument(float value, const char* owner, const char* property) {
    if (!(value >= 0) || !std::isfinite(value))
        throw std::invalid_argument(std::string(owner) + "." + property + " must be 0 or more, got " +
                                    std::to_string(value));
    return value;
}

} // namespace Engine
