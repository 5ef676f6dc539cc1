#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Game {

// One membership degree of one linguistic variable. A plain value: copies are independent.
struct FuzzyValue {
    std::int32_t linguisticVariable = 0;
    float membershipDegree = 0.0f;

    FuzzyValue() = default;
    FuzzyValue(std::int32_t lingVar, float degree) : linguisticVariable(lingVar), membershipDegree(degree) {}

    float Confidence() const { return membershipDegree; }
    void SetConfidence(float value) { membershipDegree = value; }

    // Same variable and the same degree by float comparison (a NaN degree equals nothing).
    bool Equals(const FuzzyValue& other) const {
        return linguisticVariable == other.linguisticVariable && membershipDegree == other.membershipDegree;
    }
    bool operator==(const FuzzyValue& other) const { return Equals(other); }

    // 17 * variable + the degree's bit pattern as int32 (0 for both zeros), wrapping.
    std::int32_t GetHashCode() const;
    // "{variable}@{degree}", the degree with at most 7 significant digits: "2@0.75".
    std::string ToString() const;
};

// A float in the general numeric format with at most 7 significant digits ("0.75", "1E-05", "NaN").
std::string FormatFuzzyFloat(float value);

} // namespace Game

template <> struct std::hash<Game::FuzzyValue> {
    std::size_t operator()(const Game::FuzzyValue& value) const noexcept {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(value.GetHashCode()));
    }
};
