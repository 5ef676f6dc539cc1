#include "fuzzy/FuzzyValue.h"

#include <bit>
#include <cmath>
#include <cstdio>

namespace Game {

std::int32_t FuzzyValue::GetHashCode() const {
    // Both zeros compare equal, so they must hash alike.
    const std::uint32_t degreeHash =
        membershipDegree == 0.0f ? 0u : std::bit_cast<std::uint32_t>(membershipDegree);
    const std::uint32_t hash = 17u * static_cast<std::uint32_t>(linguisticVariable) + degreeHash;
    return static_cast<std::int32_t>(hash);
}

std::string FuzzyValue::ToString() const {
    return std::to_string(linguisticVariable) + "@" + FormatFuzzyFloat(membershipDegree);
}

std::string FormatFuzzyFloat(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // %G already picks fixed or scientific notation at the same exponents as the general format and drops
    // trailing zeros; its exponent has at least two digits ("1E-05").
    char text[32];
    std::snprintf(text, sizeof text, "%.7G", static_cast<double>(value));
    return text;
}

} // namespace Game
